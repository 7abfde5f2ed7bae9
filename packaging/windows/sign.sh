#!/usr/bin/env bash
# Authenticode signatures for the Windows programs (osslsigncode), so that Windows and SmartScreen
# name their publisher. What to sign with comes from the environment, never from arguments, where
# every user of the machine could read a password:
#   SIGN_CERT and SIGN_KEY   the certificate (PEM, with its chain) and its private key (PEM), or
#   SIGN_PKCS12              one PKCS#12 (.pfx) file holding both;
#   SIGN_PASSWORD            the key's or the PKCS#12 file's password, when it has one;
#   SIGN_TIMESTAMP_URL       an RFC 3161 time-stamp server: the signature then stays valid after the
#                            certificate expires.
# Usage: sign.sh FILE...     signs each file in place
#        sign.sh --settings  prints what signing would use, no secret in it; nothing when nothing is given
set -euo pipefail

fail() { echo "sign.sh: $*" >&2; exit 2; }

settings() {
  if [ -n "${SIGN_PKCS12:-}" ]; then
    [ -z "${SIGN_CERT:-}${SIGN_KEY:-}" ] || fail "give SIGN_PKCS12, or SIGN_CERT with SIGN_KEY, not both"
    [ -r "$SIGN_PKCS12" ] || fail "SIGN_PKCS12: no such file: $SIGN_PKCS12"
    echo "pkcs12 $SIGN_PKCS12 $(sha256sum <"$SIGN_PKCS12" | cut -d' ' -f1)"
  elif [ -n "${SIGN_CERT:-}${SIGN_KEY:-}" ]; then
    [ -n "${SIGN_CERT:-}" ] && [ -n "${SIGN_KEY:-}" ] || fail "SIGN_CERT and SIGN_KEY go together"
    [ -r "$SIGN_CERT" ] || fail "SIGN_CERT: no such file: $SIGN_CERT"
    [ -r "$SIGN_KEY" ] || fail "SIGN_KEY: no such file: $SIGN_KEY"
    echo "certificate $SIGN_CERT $(sha256sum <"$SIGN_CERT" | cut -d' ' -f1)"
    echo "key $SIGN_KEY"
  else
    [ -z "${SIGN_PASSWORD:-}${SIGN_TIMESTAMP_URL:-}" ] || fail "SIGN_PASSWORD or SIGN_TIMESTAMP_URL without a certificate"
    return 0
  fi
  if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then echo "timestamp $SIGN_TIMESTAMP_URL"; fi
}

if [ "${1:-}" = --settings ]; then
  settings
  exit 0
fi
[ $# -gt 0 ] || fail "usage: sign.sh FILE... | sign.sh --settings"
given=$(settings)
[ -n "$given" ] || fail "no certificate given: set SIGN_CERT and SIGN_KEY, or SIGN_PKCS12"

if [ -n "${SIGN_PKCS12:-}" ]; then
  with=(-pkcs12 "$SIGN_PKCS12")
else
  with=(-certs "$SIGN_CERT" -key "$SIGN_KEY")
fi
if [ -n "${SIGN_TIMESTAMP_URL:-}" ]; then with+=(-ts "$SIGN_TIMESTAMP_URL"); fi
for file in "$@"; do
  # The password travels through a pipe from the shell itself (printf is built in): never an argument.
  if [ -n "${SIGN_PASSWORD:-}" ]; then
    printf '%s' "$SIGN_PASSWORD" | osslsigncode sign "${with[@]}" -readpass /dev/stdin -h sha256 \
      -in "$file" -out "$file.signing" >/dev/null
  else
    osslsigncode sign "${with[@]}" -h sha256 -in "$file" -out "$file.signing" </dev/null >/dev/null
  fi
  mv -f "$file.signing" "$file"
done
