/*
 * Process entry: hands the arguments to RunBrisvel and exits with its result.
 */
#include "app/StartUp.h"

int main(int argc, char** argv) {
    return brisvel::RunBrisvel(argc, argv);
}
