#include "lumikarten/image/spe_footer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>

namespace spe {

namespace {

// Limits of the numbers a footer may hold; anything beyond describes no file
// this program can read.
constexpr std::uint64_t kMaxCount = 0x7FFFFFFF;
constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 48;
constexpr std::uint64_t kMaxSide = 65535;  // the header's 16-bit fields
constexpr std::uint64_t kMaxRegions = 4096;
constexpr std::size_t kMaxMetaItems = 64;

std::string_view localName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c) == name) return c;
    return {};
}

// An unsigned decimal number of at most limit, the whole text.
std::optional<std::uint64_t> unsignedNumber(const char* text, std::uint64_t limit) {
    const std::size_t length = std::strlen(text);
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text, text + length, value);
    if (ec != std::errc() || end != text + length || length == 0 || value > limit)
        return std::nullopt;
    return value;
}

std::optional<std::uint64_t> unsignedAttribute(const pugi::xml_node& node, const char* name,
                                               std::uint64_t limit) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return std::nullopt;
    return unsignedNumber(attribute.value(), limit);
}

// A finite decimal number (point as separator) with optional surrounding blanks.
std::optional<double> decimalNumber(std::string_view text) {
    while (!text.empty() && std::strchr(" \t\r\n", text.front()) != nullptr) text.remove_prefix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.back()) != nullptr) text.remove_suffix(1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

int dataTypeOf(std::string_view pixelFormat) {
    if (pixelFormat == "MonochromeFloating32") return 0;
    if (pixelFormat == "MonochromeSigned32") return 1;
    if (pixelFormat == "MonochromeSigned16") return 2;
    if (pixelFormat == "MonochromeUnsigned16") return 3;
    if (pixelFormat == "MonochromeUnsigned32") return 8;
    return -1;
}

// Bytes of one metadata item from its bit depth, or from its type when the
// depth is missing; 0 when neither tells.
std::int32_t metaItemBytes(const pugi::xml_node& item) {
    if (const pugi::xml_attribute depth = item.attribute("bitDepth")) {
        const auto bits = unsignedNumber(depth.value(), 64);
        if (bits && (*bits == 8 || *bits == 16 || *bits == 32 || *bits == 64))
            return static_cast<std::int32_t>(*bits / 8);
        return 0;
    }
    const std::string_view type = item.attribute("type").value();
    if (type == "Int64" || type == "UInt64" || type == "Double") return 8;
    if (type == "Int32" || type == "UInt32" || type == "Single") return 4;
    return 0;
}

// The camera's exposure time: an element ExposureTime inside ShutterTiming,
// anywhere in the document. The walk is iterative, so nesting depth costs no
// stack.
std::optional<double> findExposureTime(const pugi::xml_node& root) {
    pugi::xml_node node = root.first_child();
    while (node) {
        if (node.type() == pugi::node_element && localName(node) == "ExposureTime" &&
            localName(node.parent()) == "ShutterTiming") {
            const auto value = decimalNumber(node.child_value());
            if (value && *value >= 0.0) return value;
        }
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (node == root) return std::nullopt;
        }
        if (node) node = node.next_sibling();
    }
    return std::nullopt;
}

}  // namespace

std::optional<Footer> parseFooter(const char* text, std::size_t length, ImageFileError* error) {
    const auto malformed = [error]() -> std::optional<Footer> {
        if (error != nullptr) *error = ImageFileError::FooterMalformed;
        return std::nullopt;
    };
    if (length > kMaxFooterBytes) return malformed();

    pugi::xml_document document;
    // Default parsing: no DOCTYPE node, only the five predefined entities and
    // character references are replaced, nothing is loaded from elsewhere.
    const pugi::xml_parse_result parsed =
        document.load_buffer(text, length, pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) return malformed();
    const pugi::xml_node root = document.document_element();
    if (!root || localName(root) != "SpeFormat") return malformed();

    Footer footer;
    pugi::xml_node frame;
    for (pugi::xml_node block = child(child(root, "DataFormat"), "DataBlock"); block;
         block = block.next_sibling())
        if (localName(block) == "DataBlock" &&
            std::string_view(block.attribute("type").value()) == "Frame") {
            frame = block;
            break;
        }
    if (!frame) return malformed();

    const auto count = unsignedAttribute(frame, "count", kMaxCount);
    const auto size = unsignedAttribute(frame, "size", kMaxBytes);
    const auto stride = unsignedAttribute(frame, "stride", kMaxBytes);
    if (!count || !size || !stride) return malformed();
    footer.frameCount = static_cast<std::int32_t>(*count);
    footer.frameSize = *size;
    footer.frameStride = *stride;
    footer.pixelFormat = frame.attribute("pixelFormat").value();
    footer.dataType = dataTypeOf(footer.pixelFormat);

    std::uint64_t regions = 0;
    for (pugi::xml_node block = frame.first_child(); block; block = block.next_sibling()) {
        if (block.type() != pugi::node_element || localName(block) != "DataBlock" ||
            std::string_view(block.attribute("type").value()) != "Region")
            continue;
        const auto regionCount =
            block.attribute("count") ? unsignedAttribute(block, "count", kMaxRegions) : 1;
        if (!regionCount) return malformed();
        if (regions == 0) {
            const auto width = unsignedAttribute(block, "width", kMaxSide);
            const auto height = unsignedAttribute(block, "height", kMaxSide);
            if (!width || !height) return malformed();
            footer.regionWidth = static_cast<std::int32_t>(*width);
            footer.regionHeight = static_cast<std::int32_t>(*height);
            if (block.attribute("size")) {
                const auto regionSize = unsignedAttribute(block, "size", kMaxBytes);
                if (!regionSize) return malformed();
                footer.regionSize = *regionSize;
            }
        }
        regions += *regionCount;
        if (regions > kMaxRegions) return malformed();
    }
    if (regions == 0) return malformed();
    footer.regions = static_cast<std::int32_t>(regions);

    for (pugi::xml_node block = child(child(root, "MetaFormat"), "MetaBlock"); block;
         block = block.next_sibling()) {
        if (block.type() != pugi::node_element || localName(block) != "MetaBlock") continue;
        for (pugi::xml_node item = block.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element) continue;
            if (footer.metadata.size() == kMaxMetaItems) return malformed();
            MetaItem meta;
            meta.bytes = metaItemBytes(item);
            if (meta.bytes == 0) return malformed();
            const std::string_view name = localName(item);
            if (name == "TimeStamp") {
                const std::string_view event = item.attribute("event").value();
                if (event == "ExposureStarted") meta.kind = MetaItem::Kind::ExposureStarted;
                if (event == "ExposureEnded") meta.kind = MetaItem::Kind::ExposureEnded;
                if (item.attribute("resolution")) {
                    const auto resolution = unsignedAttribute(item, "resolution", kMaxBytes);
                    if (!resolution || *resolution == 0) return malformed();
                    meta.resolution = static_cast<double>(*resolution);
                }
            } else if (name == "FrameTrackingNumber") {
                meta.kind = MetaItem::Kind::FrameTrackingNumber;
            }
            footer.metadata.push_back(meta);
            footer.metadataBytes += std::uint64_t(meta.bytes);
        }
    }

    footer.exposureMilliseconds = findExposureTime(root);
    return footer;
}

}  // namespace spe
