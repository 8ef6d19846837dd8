// Reads the status file over and over for a while, the way the screen-saver program does, and fails
// at the first read that is not one whole status file. Prints how many whole files it read.
//   screen-save-reader <status file> <milliseconds>
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "ScreenSaveKit/ScreenSaveSnapshot.h"

#include <chrono>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: screen-save-reader <status file> <milliseconds>\n";
        return 2;
    }
    const std::string path = argv[1];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stol(argv[2]));
    long wholeReads = 0;
    while (std::chrono::steady_clock::now() < end) {
        const velquin::BoundedFileRead file = velquin::readBoundedFile(path, 64 * 1024 * 1024);
        if (file.outcome == velquin::BoundedFileRead::Outcome::missing)
            continue;
        if (!file.isOk()) {
            std::cerr << "unreadable: " << int(file.outcome) << "\n";
            return 1;
        }
        try {
            (void)velquin::ScreenSaveSnapshot::decode(velquin::JSONValue::parse(file.bytes));
        } catch (const std::exception &error) {
            std::cerr << "a partial file (" << file.bytes.size() << " bytes): " << error.what() << "\n";
            return 1;
        }
        ++wholeReads;
    }
    std::cout << wholeReads << "\n";
    return 0;
}
