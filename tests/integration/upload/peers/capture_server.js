// Records every request (method, target, headers, body) and answers as the path asks:
//   /status/<code>[?hex=<body bytes in hex>|?text=<body>]   that status and body
//   /redirect/<code>/<n>                                    n redirects with <code>, then 200
//   /redirect-to?code=<code>&location=<url>                 one redirect to an arbitrary location
//   anything else                                           200 with a body that must not be read
// GET /__requests returns the recorded requests as JSON and forgets them.
// Prints the port it listens on (127.0.0.1, ephemeral) as its first line.
'use strict';
const http = require('http');

let recorded = [];

const server = http.createServer((req, res) => {
  if (req.url === '/__requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    res.end(JSON.stringify(recorded));
    recorded = [];
    return;
  }
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    recorded.push({ method: req.method, target: req.url, headers: req.rawHeaders,
                    bodyLength: body.length, bodyHex: body.length <= 4096 ? body.toString('hex') : '' });
    answer(req, res);
  });
});

function answer(req, res) {
  const url = new URL(req.url, 'http://capture');
  const parts = url.pathname.split('/');
  if (parts[1] === 'status') {
    const hex = url.searchParams.get('hex');
    const body = hex !== null ? Buffer.from(hex, 'hex') : Buffer.from(url.searchParams.get('text') || '');
    res.writeHead(Number(parts[2]), { 'content-length': body.length });
    res.end(body);
  } else if (parts[1] === 'redirect') {
    const code = Number(parts[2]);
    const left = Number(parts[3]);
    if (left === 0) return res.writeHead(200).end();
    res.writeHead(code, { location: `/redirect/${code}/${left - 1}`, 'content-length': 0 }).end();
  } else if (parts[1] === 'redirect-to') {
    res.writeHead(Number(url.searchParams.get('code')), { location: url.searchParams.get('location') }).end();
  } else {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('accepted, this body is never read');
  }
}

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
