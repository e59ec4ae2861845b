/*
 * Replaces the tags in a text by the contact's values, in one pass from left to right. expandTags
 * and holdsTag both recognise a tag through tagAt, so they agree on what counts as one. A new tag
 * with a value needs a row in tagNames and a case in valueOf.
 */
#include "contact/tags.h"

#include <array>
#include <string>

namespace {

enum class Tag { call, myCall, name, rst, nr, utc, log };

struct TagName {
    std::string_view text;
    Tag tag;
};

constexpr std::array<TagName, 7> tagNames{{{"<CALL>", Tag::call},
                                           {"<MYCALL>", Tag::myCall},
                                           {"<NAME>", Tag::name},
                                           {"<RST>", Tag::rst},
                                           {"<NR>", Tag::nr},
                                           {"<UTC>", Tag::utc},
                                           {"<LOG>", Tag::log}}};

// Tag::log has no value and would get the time here, so expandTags handles it before calling.
const std::string& valueOf(const TagValues& v, Tag tag) {
    switch (tag) {
        case Tag::call: return v.call;
        case Tag::myCall: return v.myCall;
        case Tag::name: return v.name;
        case Tag::rst: return v.rst;
        case Tag::nr: return v.nr;
        case Tag::utc: break;
        case Tag::log: break;
    }
    return v.utc;
}

// The tag that starts `text`, if one does.
const TagName* tagAt(std::string_view text) {
    for (const TagName& name : tagNames)
        if (text.starts_with(name.text)) return &name;
    return nullptr;
}

}  // namespace

bool holdsTag(std::string_view text) {
    // The search resumes one character on, so "<<CALL>" fails at 0 and is found at 1.
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1))
        if (tagAt(text.substr(at)) != nullptr) return true;
    return false;
}

ExpandedText expandTags(std::string_view text, const TagValues& values) {
    ExpandedText out;
    std::size_t at = 0;
    while (at < text.size()) {
        const TagName* name = text[at] == '<' ? tagAt(text.substr(at)) : nullptr;
        if (name == nullptr) {
            out.text += text[at++];
            continue;
        }
        at += name->text.size();
        if (name->tag == Tag::log) {
            // The offset is into the expanded text: "AB<LOG>C" gives "ABC" and 2.
            out.logAt.push_back(out.text.size());
            continue;
        }
        const std::string& value = valueOf(values, name->tag);
        if (value.empty()) ++out.emptyTags;
        // Values are not scanned again, so a tag inside one goes out as it stands.
        out.text += value;
    }
    return out;
}
