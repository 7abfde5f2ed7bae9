#include "packaging/windows/signature.hpp"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "norva/os/windows/text.hpp"

#ifndef WTD_DISABLE_MD2_MD4
#define WTD_DISABLE_MD2_MD4 0x00002000
#endif

namespace pictavo::setup {
namespace {

constexpr std::wstring_view microsoft = L"Microsoft Corporation";

// WinVerifyTrust keeps state between its calls; this ends it on every path.
class TrustState {
 public:
  explicit TrustState(WINTRUST_DATA& data) : data_(data) {}
  TrustState(const TrustState&) = delete;
  TrustState& operator=(const TrustState&) = delete;
  ~TrustState() {
    data_.dwStateAction = WTD_STATEACTION_CLOSE;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data_);
  }

 private:
  WINTRUST_DATA& data_;
};

std::string trust_failure(LONG status) {
  const char* plain = nullptr;
  switch (static_cast<HRESULT>(status)) {
    case TRUST_E_NOSIGNATURE: plain = "the file is not signed"; break;
    case TRUST_E_SUBJECT_FORM_UNKNOWN: plain = "the file is not a program whose signature Windows can check"; break;
    case TRUST_E_BAD_DIGEST: plain = "the file was changed after it was signed"; break;
    case CERT_E_UNTRUSTEDROOT:
    case CERT_E_CHAINING: plain = "the signature does not lead to a trusted root certificate"; break;
    case CERT_E_REVOKED:
    case TRUST_E_EXPLICIT_DISTRUST: plain = "the signing certificate was revoked or is distrusted"; break;
    case CERT_E_REVOCATION_FAILURE:
    case CRYPT_E_REVOCATION_OFFLINE: plain = "whether the signing certificate was revoked could not be checked"; break;
    case CERT_E_EXPIRED: plain = "the signing certificate has expired"; break;
    default: break;
  }
  if (plain) return std::string(plain) + " (" + norva::windows::hex_code(static_cast<DWORD>(status)) + ")";
  return "the signature check failed: " + norva::windows::hresult_message(static_cast<HRESULT>(status));
}

// One attribute of a certificate's subject ("" when it has none).
std::wstring subject_attribute(PCCERT_CONTEXT cert, const char* oid) {
  void* type = const_cast<char*>(oid);
  const DWORD size = CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, nullptr, 0);
  if (size <= 1) return {};
  std::wstring out(size, L'\0');
  CertGetNameStringW(cert, CERT_NAME_ATTR_TYPE, 0, type, out.data(), size);
  out.resize(size - 1);
  return out;
}

}  // namespace

Verdict check_microsoft_signature(HANDLE file, const std::wstring& path) {
  WINTRUST_FILE_INFO info{};
  info.cbStruct = sizeof info;
  info.pcwszFilePath = path.c_str();
  info.hFile = file;
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // The file came over the network just now, so the revocation lists can be fetched too.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_DISABLE_MD2_MD4;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &info;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  const TrustState state(data);
  if (status != ERROR_SUCCESS) return {false, trust_failure(status)};

  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
  CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
    return {false, "the signature names no signer certificate"};
  // A trusted signature alone only says who signed: any publisher can get one.
  const PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
  const std::wstring name = subject_attribute(cert, szOID_COMMON_NAME);
  const std::wstring organization = subject_attribute(cert, szOID_ORGANIZATION_NAME);
  if (name != microsoft || organization != microsoft)
    return {false, "the file is signed by \"" + norva::windows::narrow(name) + "\" (organization \"" +
                       norva::windows::narrow(organization) + "\"), not by Microsoft Corporation"};
  // And the name alone could come from any public authority: the chain must end at Microsoft's own root.
  CERT_CHAIN_POLICY_PARA para{};
  para.cbSize = sizeof para;
  para.dwFlags = MICROSOFT_ROOT_CERT_CHAIN_POLICY_CHECK_APPLICATION_ROOT_FLAG;
  CERT_CHAIN_POLICY_STATUS policy{};
  policy.cbSize = sizeof policy;
  if (!signer->pChainContext ||
      !CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_MICROSOFT_ROOT, signer->pChainContext, &para, &policy) ||
      policy.dwError != 0)
    return {false, "the signing certificate does not lead to a Microsoft root certificate"};
  return {true, {}};
}

}  // namespace pictavo::setup
