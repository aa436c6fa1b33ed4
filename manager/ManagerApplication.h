#pragma once
// The console's application object and its one catch point: an exception that
// leaves any event handler (a button click, a timer, a menu item) ends that
// handler only, and its message is shown in the program's error box.

#include <QApplication>

class TManagerApplication : public QApplication {
public:
    TManagerApplication(int& argc, char** argv);

    bool notify(QObject* AReceiver, QEvent* AEvent) override;
};
