// What the demos share: the fresh working directory, the press of Start with the boxes
// answered, and the end: the log printed, a screenshot saved and the outcome told.
#pragma once

#include <QString>

class QMessageBox;
class QTemporaryDir;
class QWidget;

namespace demo {

// Makes `work` the current directory; when it cannot, says so on stderr as `program`.
bool enterWorkDir(const QTemporaryDir &work, const char *program);

// Prints a box that the run shows: "[box] title: text".
void printBox(QMessageBox *box);

// Lets `answerBoxes` start polling, presses the window's startPB (the whole run happens
// inside the button's slot) and returns once the event loop is over, with the press's length.
qint64 pressStart(QWidget &window, void (*answerBoxes)());

struct Outcome {
    bool ok = false;   // the log ends in success
    QString shot;      // where the screenshot went
};
// Prints the log and saves the window as "<program>-demo.png" in ZAV_DEMO_OUT.
Outcome printLogAndShoot(QWidget &window, const char *program);

// Prints "Demo succeeded" or "Demo FAILED" and returns the exit code.
int finish(bool ok);

}   // namespace demo
