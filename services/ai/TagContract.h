// What the AI tagger says to the chat model about each file and how it reads the answer.
//
// The draft of a file is the compact form of what the path parser already holds for it:
// settled fields as facts the model must not answer, unsettled ones as guesses it may
// correct. The reply reader is a small JSON reader of our own that is lenient about what
// surrounds the JSON (prose, a code fence) and strict inside it; whatever cannot be read
// becomes an empty answer, never an error. It is bounded: nesting deeper than kMaxDepth or a
// reply longer than kMaxReplyBytes is a failed read.
//
// Plain functions over plain values: any number of batch workers may call them at once.
#pragma once

#include "jorv/library/RowGuess.h"
#include "jorv/library/UserVocab.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jorv::ui::contract {

// Most style words a file's draft and the model's words may add up to.
inline constexpr int kStyleLimit = 5;
// Deepest nesting of arrays and objects the reader follows; deeper is a failed read.
inline constexpr int kMaxDepth = 64;
// Longest reply the reader looks at; a longer one is a failed read.
inline constexpr std::size_t kMaxReplyBytes = std::size_t {8} * 1024 * 1024;

// One JSON value as the reader makes it.
struct Json {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<Json> items;
    struct Member;
    std::vector<Member> members; // in reply order, repeats kept
};

// A key of an object and its value.
struct Json::Member {
    std::string key;
    Json value;
};

namespace detail {

struct Reader {
    std::string_view text;
    std::size_t pos = 0;
    int depth = 0;

    bool value(Json& out);
    bool string(std::string& out); // the opening quote is at pos
    bool hex4(unsigned& out);

private:
    void skipSpace();
    bool nextElement(char close, bool first, bool& closed);
    bool array(Json& out);
    bool object(Json& out);
    bool number(Json& out);
};

} // namespace detail

// One file's answer before it is interpreted: lower-cased keys, each with at least one text.
struct ReplyItem {
    int fileNumber = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> fields;
};

// One file of a batch prompt.
struct Line {
    std::string folder;
    std::string name;
    std::string facts;
    std::string guesses;
};

// An instrument's word as prompts and replies write it ("keys_piano"); empty outside 0-17.
std::string promptName(int instrument);

// The facts group ("{k:oneshot in:kick}") and the guesses group ("?{b:124}") of a row, each
// empty when it holds nothing.
std::pair<std::string, std::string> draft(const jorv::library::SampleTags& row);

// Exactly `count` answers (none for a count below 1); answer i is file number i + 1's.
std::vector<jorv::library::AiTags> parseReply(std::string_view reply, int count, const jorv::library::UserVocab& vocab);

namespace detail {
ReplyItem itemFrom(const Json& value, int fileNumber);
} // namespace detail

jorv::library::AiTags aiTagsFrom(const ReplyItem& item, const jorv::library::UserVocab& vocab);

// "Am", "F#", "Bbmaj", "e minor": the root and, when written, "minor" or "major".
bool parseKey(std::string_view text, std::string& root, std::string& scale);

// An answer that sets nothing; it is not merged.
bool isEmptyAnswer(const jorv::library::AiTags& answer);
// The draft fields an answer corrects: kind, bpm, instrument, and key (root or scale); 0-4.
int draftCorrections(const jorv::library::AiTags& answer);

} // namespace jorv::ui::contract
