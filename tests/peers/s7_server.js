// A snap7 S7 server on 127.0.0.1 for the S7 client tests and benchmarks.
// Usage: node s7_server.js <port>
// Areas: DB1 (256 bytes, byte i holds i), DB2 (100 bytes of 0), DB3 (8192
// bytes, byte i holds i & 0xFF: larger than any one PDU), flags, inputs and
// outputs (64 bytes each, byte i holds 0x40 + i).
// Ends on SIGTERM or SIGINT.
'use strict';
const snap7 = require('node-snap7');

const port = Number(process.argv[2]);
const server = new snap7.S7Server();

const db1 = Buffer.alloc(256);
for (let i = 0; i < db1.length; ++i) db1[i] = i & 0xff;
const pattern = () => Buffer.from(Array.from({ length: 64 }, (_, i) => 0x40 + i));

server.RegisterArea(server.srvAreaDB, 1, db1);
server.RegisterArea(server.srvAreaDB, 2, Buffer.alloc(100));
const db3 = Buffer.alloc(8192);
for (let i = 0; i < db3.length; ++i) db3[i] = i & 0xff;
server.RegisterArea(server.srvAreaDB, 3, db3);
server.RegisterArea(server.srvAreaMK, pattern());
server.RegisterArea(server.srvAreaPE, pattern());
server.RegisterArea(server.srvAreaPA, pattern());
server.SetParam(server.LocalPort, port);

if (!server.StartTo('127.0.0.1')) {
  process.stderr.write(`s7_server: cannot listen on 127.0.0.1:${port}\n`);
  process.exit(1);
}

const stop = () => {
  server.Stop();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
// The server runs on its own threads; keep the event loop alive for it.
setInterval(() => {}, 1 << 30);
