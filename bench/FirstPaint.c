/* Times one start of a desktop program on the current X display: from starting it to its window
 * (a top-level window whose title holds TITLE) being mapped, and to that window being painted (at
 * least half of its middle row no longer black), and reads the program's processor time and
 * resident memory at the first paint and its memory again SETTLE_MS later. Prints
 * "map_ms paint_ms rss_paint_mb rss_settled_mb cpu_paint_ms", or
 * "failed" when no painted window shows within 20 s; the program is ended either way.
 * OTHER_WINDOWS=N first puts N other programs' windows on the display (a third of them shown, each
 * with two inner windows, a class and a title), as a desktop session has; they keep out of the
 * window manager's way, which would otherwise be busy framing them while the program starts.
 * Usage: FirstPaint TITLE COMMAND [ARG ...]   (SETTLE_MS in the environment, 2000 by default) */

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void SleepMs(int ms)
{
    struct timespec t = { ms / 1000, (ms % 1000) * 1000000L };
    nanosleep(&t, NULL);
}

static int IgnoreErrors(Display* display, XErrorEvent* error)
{
    (void)display;
    (void)error;
    return 0;  /* a window may go away while we look at it */
}

/* The processor time the process has used so far, all its threads, in milliseconds; -1 when gone.
 * On a machine busy with other work a start waits for a processor: this is what it cost itself. */
static double CpuMs(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/stat", (int)pid);
    FILE* stat = fopen(path, "r");
    if (!stat)
        return -1;
    unsigned long user = 0, system = 0;
    /* Fields 14 and 15; the name (field 2) may hold blanks, so start after its closing parenthesis. */
    const int read = fscanf(stat, "%*d (%*[^)]) %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    fclose(stat);
    return read == 2 ? (user + system) * 1000.0 / sysconf(_SC_CLK_TCK) : -1;
}

static long ResidentKb(pid_t pid)
{
    char path[64], line[256];
    long kb = -1;
    snprintf(path, sizeof(path), "/proc/%d/status", (int)pid);
    FILE* status = fopen(path, "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof(line), status))
        if (sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    fclose(status);
    return kb;
}

/* Other programs' windows, as a desktop session has them; they go with the connection. The search
 * for the program's window passes them by without asking the server about them. */
static Window* g_others;
static int g_otherCount;

static int IsOther(Window window)
{
    for (int i = 0; i < g_otherCount; ++i)
        if (g_others[i] == window)
            return 1;
    return 0;
}

static void AddOtherWindows(Display* display, int count)
{
    g_others = calloc(count > 0 ? (size_t)count : 1, sizeof(Window));
    for (int i = 0; i < count && g_others; ++i) {
        Window window = g_others[g_otherCount++] = XCreateSimpleWindow(display, DefaultRootWindow(display), (i * 7) % 1000, (i * 5) % 600, 50, 40, 0, 0, 0x333333);
        XCreateSimpleWindow(display, window, 0, 0, 10, 10, 0, 0, 0);
        XCreateSimpleWindow(display, window, 10, 0, 10, 10, 0, 0, 0);
        char name[32];
        snprintf(name, sizeof(name), "Other %d", i);
        XStoreName(display, window, name);
        XClassHint hint = { "other", "Other" };
        XSetClassHint(display, window, &hint);
        XSetWindowAttributes attributes = { .override_redirect = True };
        XChangeWindowAttributes(display, window, CWOverrideRedirect, &attributes);
        if (i % 3 == 0)
            XMapWindow(display, window);
    }
    XSync(display, False);
}

/* Whether `window` is mapped and its title holds `title`. */
static int IsTheWindow(Display* display, Window window, const char* title)
{
    XWindowAttributes attributes;
    char* name = NULL;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return 0;
    if (!XFetchName(display, window, &name) || !name)
        return 0;
    const int found = strstr(name, title) != NULL;
    XFree(name);
    return found;
}

/* A mapped top-level window whose title holds `title`, or 0; under a window manager, the window
 * inside its frame. */
static Window FindWindow(Display* display, const char* title)
{
    Window root, parent, *children = NULL, *inner = NULL, found = 0;
    unsigned count = 0, innerCount = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (IsOther(children[i]))
            continue;
        if (IsTheWindow(display, children[i], title)) {
            found = children[i];
            break;
        }
        if (!XQueryTree(display, children[i], &root, &parent, &inner, &innerCount))
            continue;
        for (unsigned j = 0; j < innerCount && !found; ++j)
            if (IsTheWindow(display, inner[j], title))
                found = inner[j];
        if (inner)
            XFree(inner);
    }
    if (children)
        XFree(children);
    return found;
}

/* Whether at least half of the window's middle row is no longer black. */
static int IsPainted(Display* display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width < 2 || attributes.height < 2)
        return 0;
    XImage* row = XGetImage(display, window, 0, attributes.height / 2, attributes.width, 1, AllPlanes, ZPixmap);
    if (!row)
        return 0;
    int lit = 0;
    for (int x = 0; x < attributes.width; ++x)
        lit += (XGetPixel(row, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(row);
    return lit * 2 >= attributes.width;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s TITLE COMMAND [ARG ...]\n", argv[0]);
        return 2;
    }
    const char* settle = getenv("SETTLE_MS");
    const int settleMs = settle ? atoi(settle) : 2000;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const char* others = getenv("OTHER_WINDOWS");
    if (others)
        AddOtherWindows(display, atoi(others));

    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = 0, painted = 0;
    Window window = 0;
    while (NowMs() - start < 20000 && waitpid(child, NULL, WNOHANG) == 0) {
        if (!window && (window = FindWindow(display, argv[1])) != 0)
            mapped = NowMs();
        if (window && IsPainted(display, window)) {
            painted = NowMs();
            break;
        }
        SleepMs(2);
    }
    long paintKb = -1, settledKb = -1;
    double paintCpuMs = -1;
    if (painted > 0) {
        paintCpuMs = CpuMs(child);
        paintKb = ResidentKb(child);
        SleepMs(settleMs);
        settledKb = ResidentKb(child);
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    if (painted <= 0 || paintKb < 0 || settledKb < 0 || paintCpuMs < 0) {
        printf("failed\n");
        return 1;
    }
    printf("%.0f %.0f %ld %ld %.0f\n", mapped - start, painted - start, paintKb / 1024, settledKb / 1024, paintCpuMs);
    return 0;
}
