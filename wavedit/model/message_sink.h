// Where the model's messages go: a message box in the program, a recorder in
// tests. Texts are UTF-8.
#pragma once

#include <string>

namespace quorvel {

class IMessageSink {
public:
    virtual void ShowMessage(const std::string& text) = 0;

protected:
    ~IMessageSink() = default;
};

}  // namespace quorvel
