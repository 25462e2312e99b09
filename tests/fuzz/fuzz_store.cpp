// Opening a store file of arbitrary bytes: damage is detected and the file moved aside, a sound
// file is read, a file that cannot be opened is left untouched; the store always answers reads
// and takes writes, and a save that reports success reached the file.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log.h"
#include "engine/store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One folder for the run (TMPDIR: `make fuzz` puts it on a memory file system, where a sync
    // costs nothing); what an input left in it (log, shared index, damaged copies) goes first.
    static const std::filesystem::path dir = [] {
        glom::log().setEcho(false);
        auto d = std::filesystem::temp_directory_path() / ("glom-fuzz-store-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::remove(e.path());
    const std::filesystem::path file = dir / glom::Store::kFileName;
    {
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool saved = false;
    {
        auto store = glom::Store::open(file);
        if (!store) std::abort();
        for (const char* key : {"GameMode", "Level02", "", "x"}) {
            (void)store->get(key);
            (void)store->getString(key);
        }
        store->setInt("FuzzInt", 7);
        store->setString("FuzzText", "seven");
        saved = store->save();
        if (store->getInt("FuzzInt") != 7) std::abort();
    }
    if (!saved) {
        // A file SQLite cannot open (an unsupported format) is no proof of damage: it is left as
        // it was, and the store ran in memory.
        std::ifstream in(file, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (now != std::string(reinterpret_cast<const char*>(data), size)) std::abort();
    } else {
        // What was saved opens again, sound.
        auto again = glom::Store::open(file);
        if (!again || again->getString("FuzzText") != "seven") std::abort();
    }
    glom::log().clear();
    return 0;
}
