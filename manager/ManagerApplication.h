#pragma once
// The console's application object and the guard of its handlers: an exception
// that leaves a handler (a button click, a timer, a menu item, a key) ends that
// handler only, and its message is shown in the program's error box.
//
// Qt's own frames cannot carry an exception (the library is built without
// them), so every handler that Qt calls runs inside the guard:
//   connect(btnOK, &QPushButton::clicked, this, Guarded([this] { btnOKClick(); }));
// notify() catches whatever still gets through, as a last resort.

#include <QApplication>
#include <functional>

class TManagerApplication : public QApplication {
public:
    TManagerApplication(int& argc, char** argv);

    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};

// Runs AHandler; an exception leaving it is shown in the program's error box.
void RunGuarded(const std::function<void()>& AHandler);

// A slot that runs AHandler guarded, whatever the signal's arguments.
template <class F>
auto Guarded(F AHandler) {
    return [AHandler = std::move(AHandler)](auto&&...) { RunGuarded(AHandler); };
}
