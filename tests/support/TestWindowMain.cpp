// bv-test-window: a window on the X server of $DISPLAY for the tests that
// list, close and end the windows of other programs. It stands for a program
// the test owns:
//   --title TEXT       the window's title
//   --type NAME        _NET_WM_WINDOW_TYPE without its prefix (NORMAL, DOCK, DESKTOP)
//   --pid N            the process id the window claims (_NET_WM_PID); its own by default
//   --machine NAME     the machine it claims (WM_CLIENT_MACHINE); this host's name by default
//   --ignore-close     stays when asked to close (a program asking its user)
//   --socket PATH      reaches the X server through this socket file rather
//                      than as the display's name says (a sandboxed program)
//   --own-network      connects from a network namespace of its own (as
//                      root), as a sandboxed program: only a socket file
//                      reaches the server from there
//   --background       goes on in the background once the window is up, as
//                      a daemon: a child keeps the connection and the window,
//                      the first process prints "background <child's pid>"
//                      and ends
//   --retain           the server keeps the window when its connection closes
//                      (close-down mode RetainPermanent): once the window is
//                      up, the connection is closed and the program ends, a
//                      maker that ended while its window stays
//   --stay             with --retain: goes on with a new connection of no
//                      window instead of ending
//   --no-window        an X client that makes no window: connects, and stays
//   -- PROGRAM ARGS    runs PROGRAM as its child once the window is up, and
//                      ends with the child (a terminal that started a command)
// It prints "window <id>" when the window is mapped, "connected" when a
// connection of no window is made (--no-window, --stay) and the server has
// taken it, "close-request" when it is asked to close (and then ends with 0
// unless --ignore-close), and "child-exit <code>" when its child ended.
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
  xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  return a;
}

void say(const std::string &line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

xcb_connection_t *connectTo(const std::string &socketFile) {
  if (socketFile.empty()) return xcb_connect(nullptr, nullptr);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (socketFile.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, socketFile.c_str(), socketFile.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return nullptr;
  }
  return xcb_connect_to_fd(fd, nullptr);
}

// Goes on in a child with the connection and the window, as a daemon does:
// its own session, its standard streams on /dev/null. The first process tells
// the child's pid and ends.
void goToTheBackground() {
  const pid_t child = fork();
  if (child < 0) std::exit(4);
  if (child > 0) {
    say("background " + std::to_string(child));
    _exit(0);
  }
  setsid();
  const int null = open("/dev/null", O_RDWR);
  for (const int fd : {0, 1, 2}) dup2(null, fd);
  if (null > 2) close(null);
}

// Answers close requests (WM_PROTOCOLS with WM_DELETE_WINDOW) and waits for
// the child, until the connection breaks.
int waitForEvents(xcb_connection_t *c, xcb_atom_t protocols, xcb_atom_t deleteWindow, bool ignoreClose,
                  pid_t childPid) {
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  for (;;) {
    if (childPid > 0) {
      int status = 0;
      if (waitpid(childPid, &status, WNOHANG) == childPid) {
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        say("child-exit " + std::to_string(code));
        return code;
      }
    }
    poll(&fd, 1, 50);
    while (xcb_generic_event_t *e = xcb_poll_for_event(c)) {
      if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto *m = reinterpret_cast<xcb_client_message_event_t *>(e);
        if (m->type == protocols && m->data.data32[0] == deleteWindow) {
          say("close-request");
          if (!ignoreClose) {
            free(e);
            xcb_disconnect(c);
            return 0;
          }
        }
      }
      free(e);
    }
    if (xcb_connection_has_error(c)) return 3;
  }
}

}  // namespace

int main(int argc, char **argv) {
  std::string title = "Test window", type = "NORMAL";
  long claimedPid = long(getpid());
  bool ignoreClose = false, background = false, ownNetwork = false, retain = false, stay = false,
       noWindow = false;
  std::string socketFile;
  // As the toolkits do: the host name.
  char host[HOST_NAME_MAX + 1] = {};
  gethostname(host, sizeof host - 1);
  std::string machine = host;
  std::vector<char *> child;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--title" && i + 1 < argc) title = argv[++i];
    else if (a == "--type" && i + 1 < argc) type = argv[++i];
    else if (a == "--pid" && i + 1 < argc) claimedPid = std::strtol(argv[++i], nullptr, 10);
    else if (a == "--machine" && i + 1 < argc) machine = argv[++i];
    else if (a == "--ignore-close") ignoreClose = true;
    else if (a == "--background") background = true;
    else if (a == "--own-network") ownNetwork = true;
    else if (a == "--retain") retain = true;
    else if (a == "--stay") stay = true;
    else if (a == "--no-window") noWindow = true;
    else if (a == "--socket" && i + 1 < argc) socketFile = argv[++i];
    else if (a == "--") {
      for (++i; i < argc; ++i) child.push_back(argv[i]);
    }
  }
  child.push_back(nullptr);

  if (ownNetwork && unshare(CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "bv-test-window: no network namespace of its own\n");
    return 5;
  }
  xcb_connection_t *c = connectTo(socketFile);
  if (!c || xcb_connection_has_error(c)) {
    std::fprintf(stderr, "bv-test-window: no display\n");
    return 2;
  }
  if (noWindow) {
    // The server has taken the client once a round trip is back.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    say("connected");
    return waitForEvents(c, XCB_ATOM_NONE, XCB_ATOM_NONE, false, 0);
  }
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, 120, 80, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), utf8, 8, uint32_t(title.size()),
                      title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, uint32_t(title.size()),
                      title.data());
  const uint32_t pid = uint32_t(claimedPid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, 8,
                      uint32_t(machine.size()), machine.data());
  const xcb_atom_t typeAtom = atom(c, ("_NET_WM_WINDOW_TYPE_" + type).c_str());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1,
                      &typeAtom);
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
  xcb_map_window(c, w);
  if (retain) xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  say("window " + std::to_string(w));
  if (retain) {
    xcb_disconnect(c);
    if (!stay) return 0;
    c = connectTo(socketFile);
    if (!c || xcb_connection_has_error(c)) return 2;
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    say("connected");
    return waitForEvents(c, XCB_ATOM_NONE, XCB_ATOM_NONE, false, 0);
  }
  if (background) goToTheBackground();

  pid_t childPid = 0;
  if (child.size() > 1) {
    childPid = fork();
    if (childPid == 0) {
      execvp(child[0], child.data());
      _exit(127);
    }
  }

  return waitForEvents(c, protocols, deleteWindow, ignoreClose, childPid);
}
