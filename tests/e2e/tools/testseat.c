/* A seat with a keyboard for a headless compositor, typed on by the tests.
 * Loaded into weston with --modules; the tests write lines into the FIFO named
 * by $QUILLERY_TEST_SEAT:
 *   type TEXT    letters, digits, blanks and a few signs, as typed
 *   key COMBO    one key with modifiers held: ctrl+q, shift+Tab, F1, Return
 *   close        a close request to the window with the keyboard focus
 * and it writes the process id of the client with the keyboard focus (0: none)
 * into the file named by $QUILLERY_TEST_SEAT_FOCUS whenever that changes.
 * The headless backend has no input devices of its own, and a client there
 * gets no keyboard at all without a seat. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <libweston/libweston.h>
#include <libweston-desktop/libweston-desktop.h>
#include <wayland-server.h>

/* Exported by libweston for its backends, not in its public headers. */
int weston_seat_init_keyboard(struct weston_seat *seat, struct xkb_keymap *keymap);
int weston_seat_init_pointer(struct weston_seat *seat);
void weston_seat_init(struct weston_seat *seat, struct weston_compositor *ec, const char *name);
void notify_key(struct weston_seat *seat, const struct timespec *time, uint32_t key,
                enum wl_keyboard_key_state state, enum weston_key_state_update update_state);
int wet_module_init(struct weston_compositor *ec, int *argc, char *argv[]);

/* Linux input key codes. */
enum { K_ESC = 1, K_BACKSPACE = 14, K_TAB = 15, K_ENTER = 28, K_LEFTCTRL = 29, K_LEFTSHIFT = 42,
       K_LEFTALT = 56, K_SPACE = 57, K_F1 = 59, K_HOME = 102, K_UP = 103, K_LEFT = 105, K_RIGHT = 106,
       K_END = 107, K_DOWN = 108, K_DELETE = 111 };

static const char *const letters = "qwertyuiop\0\0\0\0asdfghjkl\0\0\0\0\0zxcvbnm";  /* from code 16 */
static const char *const digits = "1234567890";                                      /* from code 2 */

struct testseat {
  struct weston_compositor *compositor;
  struct weston_seat seat;
  int fd;
  const char *focusFile;
  struct wl_listener focusChanged;
  char line[4096];
  size_t used;
};

static void press(struct testseat *t, uint32_t code, int down) {
  struct timespec now;
  weston_compositor_get_time(&now);
  notify_key(&t->seat, &now, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED,
             STATE_UPDATE_AUTOMATIC);
}

/* The key code of a character and whether Shift types it; 0: none. */
static uint32_t codeOf(char c, int *shift) {
  *shift = 0;
  if (c >= 'A' && c <= 'Z') {
    *shift = 1;
    c = (char)(c - 'A' + 'a');
  }
  for (int i = 0; i < 35; ++i)
    if (letters[i] && letters[i] == c) return (uint32_t)(16 + i);
  for (int i = 0; i < 10; ++i)
    if (digits[i] == c) return (uint32_t)(2 + i);
  switch (c) {
    case ' ': return K_SPACE;
    case '.': return 52;
    case ',': return 51;
    case '-': return 12;
    case '!': *shift = 1; return 2;
    default: return 0;
  }
}

static uint32_t namedKey(const char *name) {
  static const struct { const char *name; uint32_t code; } keys[] = {
      {"Return", K_ENTER}, {"Escape", K_ESC}, {"Tab", K_TAB}, {"BackSpace", K_BACKSPACE}, {"F1", K_F1},
      {"Home", K_HOME},    {"End", K_END},    {"Up", K_UP},   {"Down", K_DOWN},           {"Left", K_LEFT},
      {"Right", K_RIGHT},  {"Delete", K_DELETE}};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i)
    if (strcasecmp(keys[i].name, name) == 0) return keys[i].code;
  int shift;
  return strlen(name) == 1 ? codeOf(name[0], &shift) : 0;
}

static void tap(struct testseat *t, uint32_t code, int shift) {
  if (shift) press(t, K_LEFTSHIFT, 1);
  press(t, code, 1);
  press(t, code, 0);
  if (shift) press(t, K_LEFTSHIFT, 0);
}

static void run(struct testseat *t, char *line) {
  if (strncmp(line, "type ", 5) == 0) {
    for (const char *p = line + 5; *p; ++p) {
      int shift;
      uint32_t code = codeOf(*p, &shift);
      if (code) tap(t, code, shift);
      else fprintf(stderr, "testseat: cannot type '%c'\n", *p);
    }
  } else if (strncmp(line, "key ", 4) == 0) {
    uint32_t held[4];
    int n = 0;
    char *combo = line + 4, *plus;
    while ((plus = strchr(combo, '+')) && n < 4) {
      *plus = 0;
      held[n++] = strcasecmp(combo, "ctrl") == 0 ? K_LEFTCTRL : strcasecmp(combo, "alt") == 0 ? K_LEFTALT : K_LEFTSHIFT;
      combo = plus + 1;
    }
    uint32_t code = namedKey(combo);
    if (!code) {
      fprintf(stderr, "testseat: no key '%s'\n", combo);
      return;
    }
    for (int i = 0; i < n; ++i) press(t, held[i], 1);
    tap(t, code, 0);
    for (int i = n; i-- > 0;) press(t, held[i], 0);
  } else if (strcmp(line, "close") == 0) {
    struct weston_surface *focus = t->seat.keyboard_state ? t->seat.keyboard_state->focus : NULL;
    if (focus && weston_surface_is_desktop_surface(focus))
      weston_desktop_surface_close(weston_surface_get_desktop_surface(focus));
    else
      fprintf(stderr, "testseat: no window to close\n");
  } else if (*line) {
    fprintf(stderr, "testseat: what is '%s'?\n", line);
  }
}

static void focusChanged(struct wl_listener *listener, void *data) {
  struct testseat *t = wl_container_of(listener, t, focusChanged);
  struct weston_keyboard *keyboard = data;
  pid_t pid = 0;
  if (keyboard->focus && keyboard->focus->resource)
    wl_client_get_credentials(wl_resource_get_client(keyboard->focus->resource), &pid, NULL, NULL);
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.new", t->focusFile);
  FILE *f = fopen(tmp, "w");
  if (!f) return;
  fprintf(f, "%d\n", (int)pid);
  if (fclose(f) == 0) rename(tmp, t->focusFile);
}

static int readable(int fd, uint32_t mask, void *data) {
  (void)mask;
  struct testseat *t = data;
  ssize_t n = read(fd, t->line + t->used, sizeof t->line - 1 - t->used);
  if (n <= 0) return 0;
  t->used += (size_t)n;
  char *nl;
  while ((nl = memchr(t->line, '\n', t->used))) {
    *nl = 0;
    run(t, t->line);
    size_t rest = t->used - (size_t)(nl + 1 - t->line);
    memmove(t->line, nl + 1, rest);
    t->used = rest;
  }
  if (t->used == sizeof t->line - 1) t->used = 0;  /* a line too long is dropped */
  return 0;
}

WL_EXPORT int wet_module_init(struct weston_compositor *ec, int *argc, char *argv[]) {
  (void)argc;
  (void)argv;
  const char *path = getenv("QUILLERY_TEST_SEAT");
  if (!path || !*path) {
    fprintf(stderr, "testseat: QUILLERY_TEST_SEAT names no FIFO\n");
    return -1;
  }
  struct testseat *t = calloc(1, sizeof *t);
  if (!t) return -1;
  t->compositor = ec;
  /* Opened for writing too, so that it never reads an end of file. */
  t->fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (t->fd < 0) {
    fprintf(stderr, "testseat: cannot open %s\n", path);
    free(t);
    return -1;
  }
  weston_seat_init(&t->seat, ec, "default");
  weston_seat_init_pointer(&t->seat);
  if (weston_seat_init_keyboard(&t->seat, NULL) < 0) {
    fprintf(stderr, "testseat: no keyboard\n");
    return -1;
  }
  t->focusFile = getenv("QUILLERY_TEST_SEAT_FOCUS");
  if (t->focusFile && *t->focusFile) {
    t->focusChanged.notify = focusChanged;
    wl_signal_add(&t->seat.keyboard_state->focus_signal, &t->focusChanged);
  }
  wl_event_loop_add_fd(wl_display_get_event_loop(ec->wl_display), t->fd, WL_EVENT_READABLE, readable, t);
  return 0;
}
