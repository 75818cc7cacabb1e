// Where drawings put the texts that belong beside a plot. The histogram plot
// and the pixel curve write statistics, fit results and positions into static
// text fields of their window, named by the window's control ids. A window
// forwards them to its labels; tests and tools read them from a StaticTextMap.
#pragma once

#include <map>
#include <string>

class StaticTextSink {
public:
    virtual ~StaticTextSink() = default;
    // text is UTF-8.
    virtual void setStaticText(int controlId, const std::string& text) = 0;
};

// Keeps the last text written for each control id.
class StaticTextMap : public StaticTextSink {
public:
    void setStaticText(int controlId, const std::string& text) override { texts[controlId] = text; }
    // The text of a control, empty when none was written.
    std::string text(int controlId) const {
        const auto found = texts.find(controlId);
        return found == texts.end() ? std::string() : found->second;
    }
    bool has(int controlId) const { return texts.count(controlId) != 0; }

    std::map<int, std::string> texts;
};
