// An S3-compatible store (s3rver) behind a verifier that checks presigned SigV4 query signatures the
// way S3 does: the signature recomputed from the request as received, expiry, no unsigned x-amz-*
// headers, a declared Content-Length and no chunked body. s3rver itself accepts any V4 signature.
//   GET /__presign?key=<key>[&expiresIn=<s>][&signedSecondsAgo=<s>]  a presigned PUT URL (text) for
//       bucket "recordings" with x-amz-server-side-encryption: AES256 among the signed headers
//   GET /__object?key=<key>                                           the stored bytes, or 404
//   anything else                                                     verified, then passed to s3rver
// Usage: node s3_store.js <data directory>. Prints its port (127.0.0.1, ephemeral) as its first line.
'use strict';
// The SDK's notice about future Node.js versions says nothing about these tests.
process.env.AWS_SDK_JS_NODE_VERSION_SUPPORT_WARNING_DISABLED = 'true';
const crypto = require('crypto');
const http = require('http');
const S3rver = require('s3rver');
const { S3Client, PutObjectCommand, GetObjectCommand } = require('@aws-sdk/client-s3');
const { getSignedUrl } = require('@aws-sdk/s3-request-presigner');

const bucket = 'recordings';
const credentials = { accessKeyId: 'S3RVER', secretAccessKey: 'S3RVER' };  // s3rver's built-in account

function refusal(status, code, message, extra = {}) { return { status, code, message, extra }; }

function s3Error(res, { status, code, message, extra }) {
  const fields = Object.entries({ Code: code, Message: message, ...extra })
    .map(([name, value]) => `<${name}>${value}</${name}>`).join('');
  const body = `<?xml version="1.0" encoding="UTF-8"?>\n<Error>${fields}` +
               `<RequestId>${crypto.randomBytes(8).toString('hex').toUpperCase()}</RequestId></Error>\n`;
  res.writeHead(status, { 'content-type': 'application/xml', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

// SigV4's URI encoding: everything but unreserved characters, upper-case hex.
function uriEncode(text) {
  return encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

function hmac(key, text) { return crypto.createHmac('sha256', key).update(text).digest(); }
function sha256Hex(text) { return crypto.createHash('sha256').update(text).digest('hex'); }

// "20240102T030405Z" as a Date.
function parseAmzDate(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || '');
  return m ? new Date(Date.UTC(m[1], m[2] - 1, m[3], m[4], m[5], m[6])) : null;
}

// The request's header values by lower-case name, repeated headers joined with ",".
function headerValues(req) {
  const values = new Map();
  for (let i = 0; i < req.rawHeaders.length; i += 2) {
    const name = req.rawHeaders[i].toLowerCase();
    const value = req.rawHeaders[i + 1].trim().replace(/\s+/g, ' ');
    values.set(name, values.has(name) ? values.get(name) + ',' + value : value);
  }
  return values;
}

// Null when the request may pass; otherwise the error S3 would answer with.
function refusalOf(req) {
  const target = new URL(req.url, 'http://store');
  const query = target.searchParams;
  const headers = headerValues(req);
  if (headers.has('transfer-encoding')) {
    return refusal(501, 'NotImplemented', 'A header you provided implies functionality that is not implemented',
                   { Header: 'Transfer-Encoding' });
  }
  if (req.method === 'PUT' && !headers.has('content-length')) {
    return refusal(411, 'MissingContentLength', 'You must provide the Content-Length HTTP header.');
  }
  if (query.get('X-Amz-Algorithm') !== 'AWS4-HMAC-SHA256') {
    return refusal(403, 'AccessDenied', 'Access Denied');
  }
  const signedHeaders = (query.get('X-Amz-SignedHeaders') || '').split(';');
  const unsigned = [...headers.keys()].filter((name) => name.startsWith('x-amz-') && !signedHeaders.includes(name));
  if (unsigned.length) {
    return refusal(403, 'AccessDenied', 'There were headers present in the request which were not signed',
                   { HeadersNotSigned: unsigned.join(', ') });
  }
  const signedAt = parseAmzDate(query.get('X-Amz-Date'));
  const expires = Number(query.get('X-Amz-Expires'));
  if (!signedAt || !Number.isInteger(expires) || expires < 1 || expires > 604800) {
    return refusal(400, 'AuthorizationQueryParametersError', 'Invalid X-Amz-Date or X-Amz-Expires');
  }
  if (Date.now() > signedAt.getTime() + expires * 1000) {
    return refusal(403, 'AccessDenied', 'Request has expired', {
      'X-Amz-Expires': expires,
      Expires: new Date(signedAt.getTime() + expires * 1000).toISOString().replace(/\.\d+/, ''),
      ServerTime: new Date().toISOString().replace(/\.\d+/, ''),
    });
  }

  const [accessKeyId, date, region, service, terminator] = (query.get('X-Amz-Credential') || '').split('/');
  const canonicalQuery = [...query.entries()]
    .filter(([name]) => name !== 'X-Amz-Signature')
    .map(([name, value]) => [uriEncode(name), uriEncode(value)])
    .sort(([a, x], [b, y]) => (a < b ? -1 : a > b ? 1 : x < y ? -1 : x > y ? 1 : 0))
    .map(([name, value]) => `${name}=${value}`).join('&');
  const canonicalRequest = [
    req.method,
    target.pathname,
    canonicalQuery,
    signedHeaders.map((name) => `${name}:${headers.get(name) ?? ''}\n`).join(''),
    signedHeaders.join(';'),
    query.get('X-Amz-Content-Sha256') || 'UNSIGNED-PAYLOAD',
  ].join('\n');
  const scope = [date, region, service, terminator].join('/');
  const stringToSign = ['AWS4-HMAC-SHA256', query.get('X-Amz-Date'), scope, sha256Hex(canonicalRequest)].join('\n');
  const secret = accessKeyId === credentials.accessKeyId ? credentials.secretAccessKey : crypto.randomUUID();
  const signingKey = [date, region, service, terminator].reduce((key, part) => hmac(key, part), 'AWS4' + secret);
  const expected = hmac(signingKey, stringToSign).toString('hex');
  const provided = query.get('X-Amz-Signature') || '';
  if (provided.length !== expected.length ||
      !crypto.timingSafeEqual(Buffer.from(provided), Buffer.from(expected))) {
    return refusal(403, 'SignatureDoesNotMatch',
                   'The request signature we calculated does not match the signature you provided. ' +
                   'Check your key and signing method.', { AWSAccessKeyId: accessKeyId });
  }
  return null;
}

async function main() {
  const store = new S3rver({ address: '127.0.0.1', port: 0, silent: true, directory: process.argv[2],
                             configureBuckets: [{ name: bucket }] });
  const backend = await store.run();
  const backendClient = new S3Client({ region: 'us-east-1', endpoint: `http://127.0.0.1:${backend.port}`,
                                       forcePathStyle: true, credentials });
  let presignClient;

  const front = http.createServer(async (req, res) => {
    const target = new URL(req.url, 'http://store');
    try {
      if (req.method === 'GET' && target.pathname === '/__presign') {
        const key = target.searchParams.get('key');
        const command = new PutObjectCommand({ Bucket: bucket, Key: key, ServerSideEncryption: 'AES256' });
        const url = await getSignedUrl(presignClient, command, {
          expiresIn: Number(target.searchParams.get('expiresIn') || 900),
          signingDate: new Date(Date.now() - 1000 * Number(target.searchParams.get('signedSecondsAgo') || 0)),
        });
        return res.writeHead(200, { 'content-type': 'text/plain' }).end(url);
      }
      if (req.method === 'GET' && target.pathname === '/__object') {
        const object = await backendClient.send(new GetObjectCommand({ Bucket: bucket, Key: target.searchParams.get('key') }));
        const bytes = Buffer.from(await object.Body.transformToByteArray());
        return res.writeHead(200, { 'content-length': bytes.length }).end(bytes);
      }
    } catch (error) {
      return res.writeHead(error.name === 'NoSuchKey' ? 404 : 500).end(String(error));
    }
    // A refused request is read to its end before the answer, so the client always sees the answer.
    req.pause();
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const refused = refusalOf(req);
      if (refused) return s3Error(res, refused);
      const forward = http.request({ host: '127.0.0.1', port: backend.port, method: req.method, path: req.url,
                                     headers: req.headers }, (answer) => {
        res.writeHead(answer.statusCode, answer.headers);
        answer.pipe(res);
      });
      forward.on('error', (error) => res.writeHead(502).end(String(error)));
      forward.end(Buffer.concat(chunks));
    });
    req.resume();
  });
  front.listen(0, '127.0.0.1', () => {
    const { port } = front.address();
    presignClient = new S3Client({ region: 'us-east-1', endpoint: `http://127.0.0.1:${port}`, forcePathStyle: true,
                                   credentials, requestChecksumCalculation: 'WHEN_REQUIRED' });
    console.log(port);
  });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
