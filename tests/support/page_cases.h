// The generator pages' cases, one table for both layers that check them: the
// rules in payload/ (tests/payload) and the window's buttons (tests/app).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The five pages' buttons, and the entries of the card's (Contact) and the
// Wi-Fi page's (WifiJoin) button menus.
enum class Page { Text, Card, Url, Sms, Wifi, Contact, WifiJoin };

// One click on a page's button: the page's fields in the order of its Plan
// function's arguments (the card's in the order of payload::CardFields), and what
// comes of it: the refusal's message and title, or, when `message` is empty,
// a request for `payload`, the plain payload the page builds.
struct PageCase {
    std::string name;
    Page page;
    std::vector<std::string> fields;
    std::string message;
    std::string title;
    std::string payload;
};

// Each page's checks in their order, the fields that pass them and the
// payloads built of them.
const std::vector<PageCase>& PageCases();

// A payload of the most bytes whose request target a fetch still sends (at
// most 2047 bytes long), or of one byte more: `sent` tells which. Fields as
// in PageCase.
struct PageLimitCase {
    std::string name;
    Page page;
    std::vector<std::string> fields;
    bool sent;
};

const std::vector<PageLimitCase>& PageLimitCases();

// The request target of a case that makes a request: the plain target, with
// "smsto" in front of the escaped payload for the text-message page.
std::string PageTarget(const PageCase& sent);

}  // namespace testsupport
