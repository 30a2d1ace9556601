// first_paint [-v] MIN_W MIN_H COMMAND [ARG...]: starts COMMAND on $DISPLAY and reports, from
// outside the process, when it first draws a rectangle of at least MIN_W × MIN_H pixels on the
// screen (the X server's damage reports on the root window), then ends it.
//
// Prints one line: "painted MS cpu S rss KIB" (milliseconds from the start of the process to the
// first such drawing; its user + system CPU seconds and peak RSS up to its end). Exits 1 when the
// command ends or 60 s pass without it. A window manager's frames are thin: their drawing stays
// below any sensible MIN_H. -v lists every damage rectangle on stderr.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

xcb_extension_t damageExtension = {"DAMAGE", 0};

struct DamageQueryVersion {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t clientMajor;
    uint32_t clientMinor;
};

struct DamageCreate {
    uint8_t major;
    uint8_t minor;
    uint16_t length;
    uint32_t damage;
    uint32_t drawable;
    uint8_t level;
    uint8_t pad[3];
};

struct DamageNotify {
    uint8_t type;
    uint8_t level;
    uint16_t sequence;
    uint32_t drawable;
    uint32_t damage;
    uint32_t timestamp;
    int16_t x, y;
    uint16_t width, height;
    int16_t gx, gy;
    uint16_t gwidth, gheight;
};

unsigned int sendRequest(xcb_connection_t* c, uint8_t opcode, int isVoid, void* request,
                         size_t size)
{
    const xcb_protocol_request_t protocol = {2, &damageExtension, opcode, uint8_t(isVoid != 0)};
    iovec parts[4];
    parts[2].iov_base = request;
    parts[2].iov_len = size;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = -size & 3;
    return xcb_send_request(c, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

double nowMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    int verbose = 0;
    int arg = 1;
    if (arg < argc && strcmp(argv[arg], "-v") == 0) {
        verbose = 1;
        ++arg;
    }
    if (argc - arg < 3) {
        fprintf(stderr, "usage: first_paint [-v] MIN_W MIN_H COMMAND [ARG...]\n");
        return 2;
    }
    const int minWidth = atoi(argv[arg]);
    const int minHeight = atoi(argv[arg + 1]);
    char** command = argv + arg + 2;

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "first_paint: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &damageExtension);
    if (!damage || !damage->present) {
        fprintf(stderr, "first_paint: the X server has no DAMAGE extension\n");
        return 2;
    }
    DamageQueryVersion version = {0, 0, 0, 1, 1};
    free(xcb_wait_for_reply(c, sendRequest(c, 0, 0, &version, sizeof version), nullptr));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    DamageCreate create = {0, 1, 0, xcb_generate_id(c), root, 0 /* raw rectangles */, {0, 0, 0}};
    sendRequest(c, 1, 1, &create, sizeof create);
    xcb_flush(c);
    // Damage from before the start is not the command's.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_generic_event_t* stale;
    while ((stale = xcb_poll_for_event(c)))
        free(stale);

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        perror("first_paint: exec");
        _exit(127);
    }
    double painted = -1;
    pollfd fd = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (painted < 0 && nowMs() - start < 60000) {
        xcb_generic_event_t* event;
        while (painted < 0 && (event = xcb_poll_for_event(c))) {
            if ((event->response_type & 0x7f) == damage->first_event) {
                const auto* notify = reinterpret_cast<const DamageNotify*>(event);
                if (verbose)
                    fprintf(stderr, "%8.1f ms  %4dx%-4d at %d,%d\n", nowMs() - start, notify->width,
                            notify->height, notify->x, notify->y);
                if (notify->width >= minWidth && notify->height >= minHeight)
                    painted = nowMs() - start;
            }
            free(event);
        }
        if (painted >= 0 || xcb_connection_has_error(c))
            break;
        if (waitpid(child, nullptr, WNOHANG) == child) {
            fprintf(stderr, "first_paint: %s ended before painting\n", command[0]);
            return 1;
        }
        poll(&fd, 1, 20);
    }
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (painted < 0) {
        fprintf(stderr, "first_paint: %s painted nothing of %dx%d\n", command[0], minWidth,
                minHeight);
        return 1;
    }
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("painted %.1f cpu %.3f rss %ld\n", painted, cpu, usage.ru_maxrss);
    xcb_disconnect(c);
    return 0;
}
