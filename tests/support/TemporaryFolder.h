// A folder of its own under /tmp for the files a test writes, removed with
// everything in it when the object goes, also when an assertion has ended
// the test early.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace velk_testing {

class TTemporaryFolder {
public:
    TTemporaryFolder()
    {
        char Template[] = "/tmp/velk-test-XXXXXX";
        if (!mkdtemp(Template))
            throw std::runtime_error("cannot make a temporary folder");
        Path = Template;
    }
    ~TTemporaryFolder()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(Path, Ignored);
    }
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    // Writes Bytes to the file Name in the folder; returns its path.
    std::string Write(const std::string& Name, const std::vector<std::uint8_t>& Bytes) const
    {
        const std::string File = Path + "/" + Name;
        std::ofstream(File, std::ios::binary)
            .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
        return File;
    }

    std::string Path;
};

} // namespace velk_testing
