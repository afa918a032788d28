/*
 * Hands the process's arguments straight to RunQrGenerator, whose status becomes the exit status.
 */
#include "app/start/startup.h"

int main(int argc, char** argv) {
    return app::RunQrGenerator(argc, argv);
}
