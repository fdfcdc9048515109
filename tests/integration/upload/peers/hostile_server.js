// A server that misbehaves on purpose, speaking just enough HTTP/1.1 by hand that nothing reads a
// request body it is told not to read:
//   /stall               reads the head, then neither reads the body nor answers
//   /early-ok            answers 200 at once and never reads the body
//   /flood/<MiB>         answers 403 at once with a body of <MiB> MiB of "x"
//   /redirect-to?location=<url>   answers 302 to that location
//   /ok                  reads the whole body (Content-Length), then answers 200
// Usage: node hostile_server.js [<certificate.pem> <key.pem>]; with both it speaks HTTPS.
// Prints the port it listens on (127.0.0.1, ephemeral) as its first line.
'use strict';
const fs = require('fs');
const net = require('net');
const tls = require('tls');

function serve(socket) {
  let head = '';
  const onData = (chunk) => {
    head += chunk.toString('latin1');
    const end = head.indexOf('\r\n\r\n');
    if (end < 0) return;
    socket.removeListener('data', onData);
    const url = new URL(head.split(' ')[1], 'http://hostile');
    if (url.pathname === '/ok') return readBodyThenAnswer(socket, head, end + 4);
    socket.pause();  // the body stays unread
    answer(socket, url);
  };
  socket.on('data', onData);
  socket.on('error', () => {});
}

function readBodyThenAnswer(socket, head, bodyStart) {
  const length = Number((/\r\ncontent-length: *(\d+)/i.exec(head) || [0, 0])[1]);
  let received = Buffer.byteLength(head, 'latin1') - bodyStart;
  const finish = () => socket.end('HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n');
  if (received >= length) return finish();
  socket.on('data', (chunk) => {
    received += chunk.length;
    if (received >= length) finish();
  });
}

function answer(socket, url) {
  const parts = url.pathname.split('/');
  if (parts[1] === 'stall') return;
  if (parts[1] === 'early-ok') return socket.write('HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n');
  if (parts[1] === 'redirect-to') {
    return socket.write(`HTTP/1.1 302 Found\r\nLocation: ${url.searchParams.get('location')}\r\n` +
                        'Content-Length: 0\r\n\r\n');
  }
  if (parts[1] === 'flood') {
    const mebibyte = Buffer.alloc(1 << 20, 'x');
    let left = Number(parts[2]);
    socket.write(`HTTP/1.1 403 Forbidden\r\nContent-Length: ${left << 20}\r\n\r\n`);
    const pump = () => {
      while (left > 0) {
        left -= 1;
        if (!socket.write(mebibyte)) return socket.once('drain', pump);
      }
    };
    return pump();
  }
  socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
}

const [certificate, key] = process.argv.slice(2);
const server = certificate
  ? tls.createServer({ cert: fs.readFileSync(certificate), key: fs.readFileSync(key) }, serve)
  : net.createServer(serve);
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
