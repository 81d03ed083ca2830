#include "profile_sections.h"

#include "default_profile.h"
#include "profile_folder.h"
#include "scoped_owners.h"

namespace ostrell {

namespace {

// Far beyond any profiles.ini: 160,000 profiles as Firefox writes them.
constexpr DWORD kLargestList = 0x1000000;
// Firefox writes profiles.ini in place while it runs: share reading, writing and deletion.
constexpr DWORD kListSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

constexpr char kGeneralSection[] = "General";
constexpr char kInstallPrefix[] = "Install";
constexpr char kNameKey[] = "Name";
constexpr char kVersionKey[] = "Version";

// Firefox numbers its profiles from 0 on; nine digits are more than any file has.
constexpr DWORD kLongestIndex = 9;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The length of `text` when the `length` bytes begin with it, else 0.
DWORD PrefixLength(const char* bytes, DWORD length, const char* text) {
    DWORD i = 0;
    for (; text[i] != '\0'; ++i) {
        if (i == length || bytes[i] != text[i]) return 0;
    }
    return i;
}
bool IsText(const char* bytes, DWORD length, const char* text) {
    return length != 0 && PrefixLength(bytes, length, text) == length && text[length] == '\0';
}

DWORD Find(const char* bytes, DWORD from, DWORD length, char c) {
    while (from < length && bytes[from] != c) ++from;
    return from;
}

// "Profile" and the index in decimal, as Firefox writes it: no sign, no leading zero.
bool ProfileIndex(const char* name, DWORD length, DWORD& index) {
    const DWORD prefix = PrefixLength(name, length, kProfileSectionPrefix);
    if (prefix == 0 || length == prefix || length > prefix + kLongestIndex ||
        (name[prefix] == '0' && length > prefix + 1)) {
        return false;
    }
    index = 0;
    for (DWORD i = prefix; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        index = index * 10 + static_cast<DWORD>(name[i] - '0');
    }
    return true;
}

}  // namespace

bool ProfileSections::BeginSection(const char* name, DWORD length) {
    inGeneral_ = IsText(name, length, kGeneralSection);
    Section section = {kInstallationSection, {}};
    const bool installation = installList_ || (PrefixLength(name, length, kInstallPrefix) != 0 &&
                                               length > sizeof kInstallPrefix - 1);
    if (!installation && !ProfileIndex(name, length, section.index)) return true;
    hasInstallations_ = hasInstallations_ || installation;
    if (!installation) ++profileCount_;
    inSection_ = true;
    return sections_.Append(section);
}

// A comment ("#" or ";" first) needs no test of its own: it begins no section, and its key, if
// it has one, begins with that byte, which no kept key does.
bool ProfileSections::TakeLine(DWORD lineAt, DWORD length) {
    const char* line = bytes_.Get() + lineAt;
    DWORD at = 0;
    while (at < length && IsBlank(line[at])) ++at;
    if (at == length) return true;
    if (line[at] == '[') {
        // "name]" and blanks only after it begin a section; anything else begins none.
        inSection_ = inGeneral_ = false;
        const char* name = line + at + 1;
        const DWORD rest = length - at - 1;
        const DWORD close = Find(name, 0, rest, ']');
        if (close == rest || Find(name, 0, close, '[') != close) return true;
        for (DWORD i = close + 1; i < rest; ++i) {
            if (!IsBlank(name[i])) return true;
        }
        return close == 0 || BeginSection(name, close);
    }
    const DWORD equals = Find(line, at, length, '=');
    if (equals == at || equals == length) return true;  // no key, or no "="
    const char* key = line + at;
    const DWORD keyLength = equals - at;
    if (inGeneral_ && IsText(key, keyLength, kVersionKey)) hasVersion_ = true;
    if (!inSection_) return true;
    Section& section = sections_.At(sections_.Count() - 1);
    DWORD* value = nullptr;
    if (section.index == kInstallationSection) {
        if (IsText(key, keyLength, kDefaultKey)) value = &section.values[kDefaultValue];
    } else if (IsText(key, keyLength, kIsRelativeKey)) {
        value = &section.values[kIsRelativeValue];
    } else if (IsText(key, keyLength, kPathKey)) {
        value = &section.values[kPathValue];
    } else if (IsText(key, keyLength, kNameKey)) {
        value = &section.values[kNameValue];
    } else if (IsText(key, keyLength, kDefaultKey)) {
        value = &section.values[kProfileDefaultValue];
    }
    if (value != nullptr) *value = lineAt + equals + 1;
    return true;
}

bool ProfileSections::Parse(DWORD length) {
    char* bytes = bytes_.Get();
    for (DWORD at = 0;;) {
        DWORD end = at;
        while (end < length && !IsLineEnd(bytes[end]) && bytes[end] != '\0') ++end;
        // A zero byte ends the file, as it ends the text Firefox parses.
        const bool last = end == length || bytes[end] == '\0';
        bytes[end] = '\0';  // the block has a byte past the file's
        if (!TakeLine(at, end - at)) return false;
        if (last) return true;
        at = end + 1;
    }
}

bool ProfileSections::Read(const char* file, bool installList) {
    installList_ = installList;
    const ScopedFileHandle handle(OpenForReading(file, kListSharing));
    if (!handle.IsValid()) return true;
    DWORD size = 0;
    const DWORD read = ReadWholeFile(handle.Get(), kLargestList, bytes_, size);
    // An empty file has no sections; one that is too large or can't be read says nothing.
    if (read == 0) return size == 0;
    return Parse(read) && GatherProfiles();
}

bool ProfileSections::GatherProfiles() {
    // The legacy default may be any of Profile0 to Profile19, whatever the number of sections.
    if (profileCount_ < kLegacySections) profileCount_ = kLegacySections;
    profiles_.Reset(AllocateZeroed(profileCount_ * sizeof(Section)));
    if (!profiles_.IsValid()) return false;
    Section* gathered = reinterpret_cast<Section*>(profiles_.Get());
    for (DWORD i = 0; i < sections_.Count(); ++i) {
        const Section& section = sections_.At(i);
        if (section.index >= profileCount_) continue;  // an installation's too
        for (DWORD k = 0; k < kKeptValues; ++k) {
            if (section.values[k] != kNoValue)
                gathered[section.index].values[k] = section.values[k];
        }
    }
    return true;
}

const Section* ProfileSections::Profile(DWORD index) const {
    return index < profileCount_ ? reinterpret_cast<const Section*>(profiles_.Get()) + index
                                 : nullptr;
}

}  // namespace ostrell
