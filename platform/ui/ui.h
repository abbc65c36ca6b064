#pragma once
// The seams between the core and a face. The routes never call a window: they talk to these small
// interfaces. The Qt face implements them with widgets, the command line with standard error and
// a terminal progress bar, the tests with recorders. Every text is a system text (code page 936).

#include <string>

namespace p2q {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // A message box owned by the main window: the text, the caption, the information icon and an
    // OK button.
    virtual void InformationBox(const std::string& text, const std::string& caption) = 0;
    // The platform's plain message dialog: the text and an OK button.
    virtual void PlainMessage(const std::string& text) = 0;
    // The application's default error display, for an error that ended a command.
    virtual void ErrorMessage(const std::string& text) = 0;
};

// Modes of ShowProgress.
enum ProgressMode { ProgressOpen = 1, ProgressStep = 2, ProgressClose = 4 };

class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Opens, steps or closes the progress window (mode 1, 2 or 4), by the progress window's rules.
    // The imports run to their end whatever the window does, so nothing is returned.
    virtual void ShowProgress(const std::string& caption, const std::string& label, int base,
                              int maximum, int position, int mode) = 0;
};

class MessagePump {
public:
    virtual ~MessagePump() = default;
    // Lets waiting window messages be handled, so that the window stays painted and answers.
    virtual void ProcessMessages() = 0;
};

// What a route needs of the face for one run.
struct Ui {
    MessageSink& messages;
    ProgressSink& progress;
    MessagePump& pump;
};

}  // namespace p2q
