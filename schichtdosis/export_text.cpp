#include "schichtdosis/export_text.h"

#include <algorithm>

#include "common/number_text.h"
#include "common/text_encoding.h"

std::string formatExportValue(double value) {
    std::string text = formatSignificant(value, 6);
    if (!text.empty() && text.back() == '.') text += '0';
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

std::string messageNumber(double value) {
    std::string text = formatSignificant(value, 6);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool ExportFileWriter::writeLine(std::string_view utf8Line) {
    buffer_ = utf8ToWindows1252(utf8Line);
    buffer_ += '\n';
    return file_.write(buffer_);
}
