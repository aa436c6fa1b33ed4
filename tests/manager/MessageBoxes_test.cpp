#include "manager/MessageBoxes.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

namespace {

// The save question as the operator sees it: Save, Discard and Cancel, Enter saves, Esc and
// the close box keep working; each answer reaches the caller.
TEST(MessageBoxes, TheSaveQuestionOffersSaveDiscardAndCancel) {
    struct {
        const char* Name;
        std::function<void(QMessageBox&)> Answer;
        TSaveChoice Expected;
    } cases[] = {
        {"Save", [](QMessageBox& ABox) { ABox.button(QMessageBox::Save)->click(); }, TSaveChoice::scSave},
        {"Discard", [](QMessageBox& ABox) { ABox.button(QMessageBox::Discard)->click(); }, TSaveChoice::scDiscard},
        {"Cancel", [](QMessageBox& ABox) { ABox.button(QMessageBox::Cancel)->click(); }, TSaveChoice::scCancel},
        {"Enter", [](QMessageBox& ABox) { QTest::keyClick(&ABox, Qt::Key_Return); }, TSaveChoice::scSave},
        {"Esc", [](QMessageBox& ABox) { QTest::keyClick(&ABox, Qt::Key_Escape); }, TSaveChoice::scCancel},
        {"close box", [](QMessageBox& ABox) { ABox.close(); }, TSaveChoice::scCancel},
    };
    for (const auto& c : cases) {
        QString shownText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                ADD_FAILURE() << c.Name << ": no box shows";
                return;
            }
            shownText = box->text();
            c.Answer(*box);
        });
        EXPECT_EQ(TMessageBoxes::AskToSave(nullptr, "Save them?"), c.Expected) << c.Name;
        EXPECT_EQ(shownText, "Save them?") << c.Name;
    }
}

// A test's responder of the plain kinds also hears of a save question, which is then
// answered Cancel: nothing is lost when nobody answers it.
TEST(MessageBoxes, WithoutASaveResponderTheQuestionIsReportedAndCancelled) {
    std::vector<TMessageBoxKind> kinds;
    TMessageBoxes::SetResponder([&](TMessageBoxKind AKind, const std::string&) {
        kinds.push_back(AKind);
        return true;
    });
    EXPECT_EQ(TMessageBoxes::AskToSave(nullptr, "Save them?"), TSaveChoice::scCancel);
    TMessageBoxes::SetResponder({});
    EXPECT_EQ(kinds, std::vector<TMessageBoxKind>{TMessageBoxKind::mbSaveQuestion});
}

}  // namespace
