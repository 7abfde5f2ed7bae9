// The launcher's address table (launch_addresses.json) read by a WHATWG URL parser: every address
// the launcher hands to the shell means what the page's address meant, and whatever the parser
// cannot read as an address is refused rather than handed over.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const rows = JSON.parse(readFileSync(new URL('./launch_addresses.json', import.meta.url), 'utf8'));
// Addresses have a scheme of two or more letters; the rest are paths, passed as they are.
const addresses = rows.filter((r) => /^[A-Za-z][A-Za-z0-9+.-]+:/.test(r.target));
const special = /^\s*(https?|wss?|ftp|file):/i;

function read(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

// Percent-encoding a character the reader would have kept raw does not change what it names.
function decoded(text) {
  return Buffer.from(text.replace(/%([0-9A-Fa-f]{2})/g, (_, h) => String.fromCharCode(parseInt(h, 16))), 'latin1')
    .toString('latin1');
}

test('every handed-over address names what the page named', () => {
  for (const { target, shell } of addresses.filter((r) => r.shell !== null)) {
    const before = read(target), after = read(shell);
    assert.ok(before, `the table hands over an address the reader rejects: ${target}`);
    assert.ok(after, `${shell} cannot be read`);
    for (const part of ['protocol', 'username', 'password', 'host', 'port'])
      assert.equal(after[part], before[part], `${part} of ${JSON.stringify(target)} became ${after[part]}`);
    for (const part of ['pathname', 'search', 'hash'])
      assert.equal(decoded(after[part]), decoded(before[part]), `${part} of ${JSON.stringify(target)}`);
    assert.doesNotMatch(shell, /[\x00-\x20\x7f"\\<>^`{|}]/, `${shell} could end its argument`);
  }
});

test('what the reader rejects is never handed over', () => {
  for (const { target, shell } of addresses)
    if (special.test(target) && !read(target)) assert.equal(shell, null, target);
});
