// Preloaded into a run to count its heap allocations: malloc, calloc,
// realloc, aligned allocations and operator new all end in these. The count
// is written at exit to the file KEYREMOTE_ALLOCATION_LOG names.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace {

std::atomic<long> allocations{0};

template <typename Function> Function next_symbol(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// dlsym itself may call calloc before the real one is known.
unsigned char early_pool[4096];
std::size_t early_used = 0;

void *from_early_pool(std::size_t size) {
    const std::size_t start = (early_used + 15) & ~static_cast<std::size_t>(15);
    if (start + size > sizeof early_pool) {
        return nullptr;
    }
    early_used = start + size;
    return early_pool + start;
}

struct write_count_at_exit {
    ~write_count_at_exit() {
        const char *path = std::getenv("KEYREMOTE_ALLOCATION_LOG");
        if (path == nullptr) {
            return;
        }
        if (FILE *log = std::fopen(path, "w")) {
            std::fprintf(log, "%ld\n", allocations.load());
            std::fclose(log);
        }
    }
} at_exit;

} // namespace

extern "C" {

void *malloc(std::size_t size) {
    static auto real = next_symbol<void *(*)(std::size_t)>("malloc");
    ++allocations;
    return real(size);
}

void *calloc(std::size_t count, std::size_t size) {
    static bool resolving = false;
    static void *(*real)(std::size_t, std::size_t) = nullptr;
    if (real == nullptr) {
        if (resolving) {
            return from_early_pool(count * size);
        }
        resolving = true;
        real = next_symbol<void *(*)(std::size_t, std::size_t)>("calloc");
        resolving = false;
    }
    ++allocations;
    return real(count, size);
}

void *realloc(void *block, std::size_t size) {
    static auto real = next_symbol<void *(*)(void *, std::size_t)>("realloc");
    ++allocations;
    return real(block, size);
}

void free(void *block) {
    static auto real = next_symbol<void (*)(void *)>("free");
    const unsigned char *byte = static_cast<unsigned char *>(block);
    if (byte >= early_pool && byte < early_pool + sizeof early_pool) {
        return;
    }
    real(block);
}
}
