/* A libmodbus Modbus TCP server on 127.0.0.1 for the Modbus client tests and
 * benchmarks. Usage: modbus_peer_server <port>
 * Input register i holds i, holding register i holds 1000 + i (i < 1000);
 * 100 coils. Serves several clients at once; ends on SIGTERM. */
#include <errno.h>
#include <modbus.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;
static void on_term(int sig) { (void)sig; stopping = 1; }

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int port = atoi(argv[1]);
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  modbus_mapping_t* map = modbus_mapping_new(100, 0, 1000, 1000);
  if (!ctx || !map) return 1;
  for (int i = 0; i < 1000; ++i) {
    map->tab_input_registers[i] = (uint16_t)i;
    map->tab_registers[i] = (uint16_t)(1000 + i);
  }
  /* libmodbus sleeps this long before answering a malformed request. */
  modbus_set_response_timeout(ctx, 0, 10000);
  int listener = modbus_tcp_listen(ctx, 16);
  if (listener < 0) {
    fprintf(stderr, "modbus_peer_server: cannot listen on 127.0.0.1:%d: %s\n", port, modbus_strerror(errno));
    return 1;
  }
  signal(SIGTERM, on_term);
  signal(SIGPIPE, SIG_IGN);

  fd_set all;
  FD_ZERO(&all);
  FD_SET(listener, &all);
  int max_fd = listener;
  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  while (!stopping) {
    fd_set ready = all;
    if (select(max_fd + 1, &ready, NULL, NULL, NULL) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int fd = 0; fd <= max_fd; ++fd) {
      if (!FD_ISSET(fd, &ready)) continue;
      if (fd == listener) {
        int client = modbus_tcp_accept(ctx, &listener);
        if (client >= 0) {
          FD_SET(client, &all);
          if (client > max_fd) max_fd = client;
        }
        continue;
      }
      modbus_set_socket(ctx, fd);
      int n = modbus_receive(ctx, query);
      if (n > 0) {
        modbus_reply(ctx, query, n, map);
      } else if (n < 0) {
        close(fd);
        FD_CLR(fd, &all);
      }
    }
  }
  close(listener);
  modbus_mapping_free(map);
  modbus_free(ctx);
  return 0;
}
