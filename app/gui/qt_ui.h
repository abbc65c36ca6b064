#pragma once
// The seams of the core implemented with widgets: message boxes owned by the main window, the
// progress window, and the event loop as the message pump.

#include <QPointer>
#include <QWidget>

#include "platform/ui/ui.h"

namespace p2q {

// The title that the window and the error display carry.
QString ApplicationTitle();

class QtMessageSink : public MessageSink {
public:
    explicit QtMessageSink(QWidget* owner) : owner_(owner) {}
    void InformationBox(const std::string& text, const std::string& caption) override;
    void PlainMessage(const std::string& text) override;
    void ErrorMessage(const std::string& text) override;

private:
    QPointer<QWidget> owner_;
};

class QtProgressSink : public ProgressSink {
public:
    void ShowProgress(const std::string& caption, const std::string& label, int base, int maximum,
                      int position, int mode) override;
};

class QtMessagePump : public MessagePump {
public:
    void ProcessMessages() override;
};

}  // namespace p2q
