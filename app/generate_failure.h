// The message a generate shows when it has no picture to show.
#pragma once

#include "qr/fetch.h"

#include <string>

// qr::kGenerateFailedMessage and, unless the text was too long to be sent
// (NotSent), a second line that names the cause: the failure of the fetch or
// of the private service, or, for an answer that came, what is wrong with its
// bytes (none, no picture, a picture too large or a damaged one).
std::string GenerateFailedMessage(const qr::FetchResult& fetched);
