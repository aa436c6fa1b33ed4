// The three selection dialogs of the main window: message type, category and
// message identifier. They differ only in their list, their settings section
// and their refusal, so most behaviour is shown for all three from one table.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <functional>
#include <memory>

#include "DialogTestSupport.h"
#include "ManagerTestSupport.h"
#include "core/Utilities.h"
#include "manager/CategorySelect.h"
#include "manager/MessageIDSelect.h"
#include "manager/MessageTypeSelect.h"

namespace {

using manager_test::Control;
using manager_test::PressKey;
using manager_test::StillOpen;

struct TSelectDialog {
    const char* Section;  // and window caption
    const char* Combo;
    int Count;
    const char* FirstItem;
    const char* Refusal;
    std::function<std::unique_ptr<TfmBaseModalForm>()> Make;
    // The dialog's result as a number.
    std::function<int64_t(const TfmBaseModalForm&)> Result;
};

const TSelectDialog SelectDialogs[] = {
    {"Message Type", "cbMessageType", 6, "Success", "You must select a message type.",
     [] { return std::make_unique<TfmMessageTypeSelect>(); },
     [](const TfmBaseModalForm& d) { return int64_t{static_cast<const TfmMessageTypeSelect&>(d).MessageType()}; }},
    {"Category", "cbCategory", 56, "General", "You must select a category.",
     [] { return std::make_unique<TfmCategorySelect>(); },
     [](const TfmBaseModalForm& d) { return int64_t{static_cast<const TfmCategorySelect&>(d).Category()}; }},
    {"Message ID", "cbMessageID", 16, "Message ID  0", "You must select a Message ID.",
     [] { return std::make_unique<TfmMessageIDSelect>(); },
     [](const TfmBaseModalForm& d) { return int64_t{static_cast<const TfmMessageIDSelect&>(d).MessageID()}; }},
};

// The section names of the settings are the captions without blanks.
std::string SectionOf(const TSelectDialog& ADialog) {
    std::string section = ADialog.Section;
    std::erase(section, ' ');
    return section;
}

std::string StoredIndex(const TSelectDialog& ADialog) {
    return TUtilities::GetFormKey(SectionOf(ADialog), "SelectedIndex");
}

class MessageSelect : public ::testing::Test {
protected:
    void SetUp() override { manager_test::ClearFormSettings(); }
    manager_test::TAnsweredBoxes FBoxes;
};

TEST_F(MessageSelect, WithNothingRememberedTheFirstItemIsChosenAndRememberedOnAccept) {
    struct {
        int Index;
        int64_t Result;
    } const chosen[] = {{5, 16}, {55, 55}, {15, 0xC003100F}};
    for (int d = 0; d < 3; ++d) {
        const TSelectDialog& kind = SelectDialogs[d];
        auto dialog = kind.Make();
        EXPECT_EQ(dialog->windowTitle(), kind.Section);
        auto* combo = Control<QComboBox>(*dialog, kind.Combo);
        EXPECT_EQ(combo->count(), kind.Count) << kind.Section;
        EXPECT_EQ(combo->currentText(), kind.FirstItem) << kind.Section;

        combo->setCurrentIndex(chosen[d].Index);
        EXPECT_EQ(PressKey(*dialog, kind.Combo, Qt::Key_Return), QDialog::Accepted) << kind.Section;
        EXPECT_EQ(kind.Result(*dialog), chosen[d].Result) << kind.Section;
        EXPECT_EQ(StoredIndex(kind), std::to_string(chosen[d].Index)) << kind.Section;

        // The next dialog of the kind opens with that choice.
        auto next = kind.Make();
        EXPECT_EQ(Control<QComboBox>(*next, kind.Combo)->currentIndex(), chosen[d].Index) << kind.Section;
    }
    EXPECT_TRUE(FBoxes.Boxes().empty());
}

TEST_F(MessageSelect, StoredIndexesThatAreNoNumberOrOutOfRange) {
    // The index the text reads as; one outside the dialog's list selects nothing.
    struct {
        const char* Stored;
        int Index;
    } const cases[] = {{"abc", 0}, {"", 0},  {"3 ", 0},  {" 3", 3},  {"$2", 2},
                       {"-1", -1}, {"6", 6}, {"16", 16}, {"56", 56}, {"99", 99}};
    for (const TSelectDialog& kind : SelectDialogs) {
        for (const auto& c : cases) {
            TUtilities::SetFormKey(SectionOf(kind), "SelectedIndex", c.Stored);
            auto dialog = kind.Make();
            const int expected = c.Index >= 0 && c.Index < kind.Count ? c.Index : -1;
            EXPECT_EQ(Control<QComboBox>(*dialog, kind.Combo)->currentIndex(), expected)
                << kind.Section << " " << c.Stored;
        }
    }
}

TEST_F(MessageSelect, NothingChosenIsRefusedAndNothingIsStored) {
    for (const TSelectDialog& kind : SelectDialogs) {
        FBoxes.Clear();
        TUtilities::SetFormKey(SectionOf(kind), "SelectedIndex", "99");
        auto dialog = kind.Make();
        EXPECT_EQ(PressKey(*dialog, kind.Combo, Qt::Key_Return), StillOpen) << kind.Section;
        ASSERT_EQ(FBoxes.Boxes().size(), 1u) << kind.Section;
        EXPECT_EQ(FBoxes.Boxes()[0].Kind, TMessageBoxKind::mbError);
        EXPECT_EQ(FBoxes.Boxes()[0].Text, kind.Refusal);
        EXPECT_EQ(StoredIndex(kind), "99") << kind.Section;

        // A choice made after the refusal is accepted.
        Control<QComboBox>(*dialog, kind.Combo)->setCurrentIndex(1);
        EXPECT_EQ(PressKey(*dialog, kind.Combo, Qt::Key_Enter), QDialog::Accepted) << kind.Section;
        EXPECT_EQ(StoredIndex(kind), "1") << kind.Section;
    }
}

TEST_F(MessageSelect, CancelAfterAChangeRemembersNothing) {
    for (const TSelectDialog& kind : SelectDialogs) {
        auto dialog = kind.Make();
        Control<QComboBox>(*dialog, kind.Combo)->setCurrentIndex(4);
        EXPECT_EQ(PressKey(*dialog, kind.Combo, Qt::Key_Escape), QDialog::Rejected) << kind.Section;
        EXPECT_EQ(StoredIndex(kind), "") << kind.Section;
    }
    EXPECT_TRUE(FBoxes.Boxes().empty());
}

TEST_F(MessageSelect, TheIdentifierDialogShowsSeverityFacilityAndCode) {
    TfmMessageIDSelect dialog;
    dialog.show();
    auto* combo = Control<QComboBox>(dialog, "cbMessageID");
    auto* severity = Control<QLabel>(dialog, "lbSeverity");
    auto* facility = Control<QLabel>(dialog, "lbFacility");
    auto* code = Control<QLabel>(dialog, "lbFacilityCode");
    struct {
        int Index;
        const char* Severity;
        const char* Facility;
        const char* Code;
    } const cases[] = {
        {0, "Success", "System", "0x1000"},
        {5, "Informational", "Runtime", "0x1005"},
        {10, "Warning", "Stubs", "0x100A"},
        {15, "Error", "IO", "0x100F"},
    };
    for (const auto& c : cases) {
        combo->setCurrentIndex(c.Index);
        EXPECT_EQ(severity->text(), c.Severity) << c.Index;
        EXPECT_EQ(facility->text(), c.Facility) << c.Index;
        EXPECT_EQ(code->text(), c.Code) << c.Index;
        for (QLabel* label : {severity, facility, code}) EXPECT_TRUE(label->isVisible()) << c.Index;
    }
    combo->setCurrentIndex(-1);
    for (QLabel* label : {severity, facility, code}) {
        EXPECT_TRUE(label->text().isEmpty());
        EXPECT_FALSE(label->isVisible());
    }
}

TEST_F(MessageSelect, TheIdentifierDialogOpensWithItsDetailsHiddenWhenNothingIsChosen) {
    TUtilities::SetFormKey("MessageID", "SelectedIndex", "99");
    TfmMessageIDSelect dialog;
    dialog.show();
    for (const char* name : {"lbSeverity", "lbFacility", "lbFacilityCode"}) {
        EXPECT_FALSE(Control<QLabel>(dialog, name)->isVisible()) << name;
        EXPECT_TRUE(Control<QLabel>(dialog, name)->text().isEmpty()) << name;
    }
}

}  // namespace
