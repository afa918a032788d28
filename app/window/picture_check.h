// Proving that a picture reads back as the payload it was asked for, within a
// bounded time whatever the picture holds.
#pragma once

#include "picture/image.h"
#include "proof/module_matrix.h"
#include "proof/picture_reader.h"
#include "save/naming.h"
#include "save/save_procedure.h"

#include <QImage>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What reading the shown picture back proved.
struct PictureCheck {
    bool matches = false;                    // it holds one symbol, and that reads as exactly the payload
    std::optional<qr::ModuleMatrix> matrix;  // that symbol's modules, when they were read module by module
    double modulePixels = 0;                 // the picture's pixels a module, with a matrix
    bool readerMissing = false;              // the reader program could not run: nothing was proven either way
};

// Matches when `image` reads as `payload` and nothing else, in the module grid,
// zxing-cpp and zbar, run by `readerProgram` (qr::kReaderCpuSeconds, 1 s;
// `keepWaiting` asked); no match when null, late or out of memory. Matrix from
// the grid only. Never throws.
PictureCheck CheckPicture(const QImage& image, std::string_view payload, const std::function<bool()>& keepWaiting = {},
                          const std::string& readerProgram = qr::PictureReaderProgram());

// Whether the picture box, `boxWidth` x `boxHeight`, should show the proven
// matrix drawn on whole pixels instead of the picture stretched to fit: when
// stretching would give modules of fewer than 2.5 pixels.
bool BoxDrawsMatrix(const PictureCheck& check, int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

// Whether both zxing-cpp and zbar read `image` as exactly `payload` within
// the reader's budget; false too when memory runs out.
bool ReadsInCommonDecoders(const save::Image& image, std::string_view payload);
