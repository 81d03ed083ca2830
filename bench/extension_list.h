// An extensions.json as Firefox 128 writes it (one line of JSON, no spaces), for the bench on
// the host and under Wine: Firefox's own add-ons and ordinary ones, each an object with its
// "id", a braced "syncGUID", its locale, its permissions and its paths, without the Ostrell
// extension's identifier. Plain C++, so both sides make the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

namespace extension_list_detail {

// A small generator of the same numbers on every run, for the identifiers and the dates.
class Numbers {
public:
    std::uint32_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return state_;
    }
    // `count` lower-case hexadecimal digits.
    std::string Hex(int count) {
        static const char kDigits[] = "0123456789abcdef";
        std::string text;
        while (count-- > 0) text += kDigits[(Next() >> 24) & 0xF];
        return text;
    }
    // "{8-4-4-4-12}", as Firefox writes a syncGUID and many add-ons' ids.
    std::string Braced() {
        return "{" + Hex(8) + "-" + Hex(4) + "-" + Hex(4) + "-" + Hex(4) + "-" + Hex(12) + "}";
    }

private:
    std::uint32_t state_ = 20260101u;
};

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// One add-on's object. `number` picks its kind: Firefox's built-in add-ons and dictionaries have
// "name@mozilla.org" ids, most others a braced one.
inline std::string Addon(int number, Numbers& numbers) {
    const bool builtIn = number % 4 == 0;
    const std::string id = builtIn           ? "addon" + std::to_string(number) + "@mozilla.org"
                           : number % 4 == 1 ? "extension" + std::to_string(number) + "@example.com"
                                             : numbers.Braced();
    const std::string date = std::to_string(1700000000000ull + numbers.Next() % 100000000ull);
    const std::string location = builtIn ? "app-builtin" : "app-profile";
    const std::string file =
        builtIn ? "resource://builtin-addons/addon" + std::to_string(number) + "/"
                : "jar:file:///C:/Users/user/AppData/Roaming/Mozilla/Firefox/Profiles/"
                  "q8v2m4rt.default-release/extensions/" +
                      id + ".xpi!/";
    std::string text =
        "{\"id\":" + Quoted(id) + ",\"syncGUID\":" + Quoted(numbers.Braced()) + ",\"version\":\"" +
        std::to_string(1 + number % 9) + "." + std::to_string(number % 31) +
        ".0\",\"type\":\"extension\",\"loader\":null,\"updateURL\":null,"
        "\"installOrigins\":null,\"manifestVersion\":2,\"optionsURL\":null,"
        "\"optionsType\":null,\"optionsBrowserStyle\":true,\"aboutURL\":null,"
        "\"defaultLocale\":{\"name\":\"Add-on number " +
        std::to_string(number) +
        "\",\"description\":\"Keeps the tabs of a window in order, blocks what "
        "the user asks it to and remembers the settings of every site.\","
        "\"creator\":\"Maker " +
        numbers.Hex(4) + "\",\"homepageURL\":\"https://example.org/addons/" +
        std::to_string(number) +
        "\",\"developers\":null,\"translators\":null,\"contributors\":null},"
        "\"visible\":true,\"active\":true,\"userDisabled\":false,"
        "\"appDisabled\":false,\"embedderDisabled\":false,\"installDate\":" +
        date + ",\"updateDate\":" + date + ",\"applyBackgroundUpdates\":1,\"path\":" +
        Quoted(builtIn ? ""
                       : "C:\\\\Users\\\\user\\\\AppData\\\\Roaming\\\\Mozilla"
                         "\\\\Firefox\\\\Profiles\\\\q8v2m4rt.default-release"
                         "\\\\extensions\\\\" +
                             id + ".xpi") +
        ",\"skinnable\":false,\"sourceURI\":" +
        Quoted("https://addons.mozilla.org/firefox/downloads/file/" +
               std::to_string(4000000 + numbers.Next() % 100000) + "/addon-" +
               std::to_string(number) + ".xpi") +
        ",\"releaseNotesURI\":null,\"softDisabled\":false,"
        "\"foreignInstall\":false,\"strictCompatibility\":true,\"locales\":[],"
        "\"targetApplications\":[{\"id\":\"toolkit@mozilla.org\","
        "\"minVersion\":\"91.0\",\"maxVersion\":null}],\"targetPlatforms\":[],"
        "\"signedState\":2,\"signedTypes\":[2,0],\"signedDate\":" +
        date +
        ",\"seen\":true,\"dependencies\":[],\"incognito\":\"spanning\","
        "\"userPermissions\":{\"permissions\":[\"storage\",\"tabs\","
        "\"contextMenus\",\"webRequest\",\"webRequestBlocking\"],"
        "\"origins\":[\"<all_urls>\",\"*://*.example.com/*\"]},"
        "\"optionalPermissions\":{\"permissions\":[],\"origins\":[]},"
        "\"requestedPermissions\":{\"permissions\":[\"storage\",\"tabs\"],"
        "\"origins\":[\"<all_urls>\"]},\"icons\":{\"32\":\"icons/icon-32.png\","
        "\"64\":\"icons/icon-64.png\"},\"iconURL\":null,"
        "\"blocklistAttentionDismissed\":false,\"blocklistState\":0,"
        "\"blocklistURL\":null,\"startupData\":{\"persistentListeners\":{"
        "\"webRequest\":{\"onBeforeRequest\":[[{\"incognito\":null,\"tabId\":null,"
        "\"types\":[\"main_frame\",\"sub_frame\",\"script\"],\"urls\":["
        "\"<all_urls>\"],\"windowId\":null},[\"blocking\"]]]}}},\"hidden\":false,"
        "\"installTelemetryInfo\":{\"source\":\"amo\",\"method\":\"amWebAPI\"},"
        "\"recommendationState\":{\"validNotAfter\":" +
        date + ",\"validNotBefore\":" + date +
        ",\"states\":[\"recommended\"]},\"rootURI\":" + Quoted(file) +
        ",\"location\":" + Quoted(location) + "}";
    return text;
}

}  // namespace extension_list_detail

// Add-ons until the list is at least `size` bytes long, then the list's end: a complete JSON
// text a little longer than `size` (by less than one add-on's object, about 3 KiB).
inline std::string ExtensionList(std::size_t size) {
    extension_list_detail::Numbers numbers;
    std::string text = "{\"schemaVersion\":36,\"addons\":[";
    text.reserve(size + 8192);
    for (int number = 0; text.size() < size; ++number) {
        if (number != 0) text += ',';
        text += extension_list_detail::Addon(number, numbers);
    }
    text += "]}";
    return text;
}

// The usual size of today's list, about 300 KiB.
constexpr std::size_t kUsualExtensionListSize = 300 << 10;

}  // namespace bench
