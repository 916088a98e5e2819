// Feeds arbitrary bytes to the container check as a file (an in-memory one): whatever a hostile or
// broken encoder leaves, the check reads only within the file, in a bounded number of reads, and
// ends with a verdict. Nothing may crash, leak or hang.

#include "media/ContainerCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("container", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    for (size_t done = 0; done < size;) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put <= 0)
            std::abort();
        done += static_cast<size_t>(put);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CheckContainer(std::wstring(path.begin(), path.end()));
    close(fd);
    return 0;
}
