// The S7 benchmark anchor: sequential reads of DB1 bytes 0..79 with the npm
// nodes7 client against a running S7 server.
// Usage: node nodes7_reads.js <port> <reads>   prints "reads_per_s <n>"
'use strict';
const path = require('path');
const NodeS7 = require(path.join(__dirname, '..', 'peers', 'node_modules', 'nodes7'));

const port = Number(process.argv[2]);
const total = Number(process.argv[3] || 2000);
const conn = new NodeS7({ silent: true });

conn.initiateConnection({ port, host: '127.0.0.1', rack: 0, slot: 1 }, (err) => {
  if (err) {
    process.stderr.write(`nodes7 connect failed: ${err}\n`);
    process.exit(1);
  }
  conn.addItems('DB1,BYTE0.80');
  let done = 0;
  let start = 0;
  const next = () => {
    conn.readAllItems((bad) => {
      if (bad) {
        process.stderr.write('nodes7 read failed\n');
        process.exit(1);
      }
      if (done === 0) start = process.hrtime.bigint();  // first read warms up
      if (++done > total) {
        const seconds = Number(process.hrtime.bigint() - start) / 1e9;
        process.stdout.write(`reads_per_s ${(total / seconds).toFixed(1)}\n`);
        process.exit(0);
      }
      next();
    });
  };
  next();
});
