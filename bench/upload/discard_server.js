// Accepts any request, reads and drops its body, answers 200. Prints its port (127.0.0.1) first.
'use strict';
const http = require('http');
const server = http.createServer((req, res) => {
  req.on('data', () => {});
  req.on('end', () => res.writeHead(200, { 'content-length': 0 }).end());
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
