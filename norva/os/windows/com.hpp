#pragma once
// COM without a framework: an owning interface pointer, strings the callee allocated, and
// callback objects made from lambdas.
#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <utility>

#include "norva/os/windows/text.hpp"

namespace norva::windows {

// An interface's ID: its static `iid`. Interfaces declared by someone else's header (the tests'
// Microsoft SDK) specialize it.
template <class I>
inline const IID& iid_of = I::iid;

// Owns one reference to a COM interface.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes over a reference the caller already owns (an out parameter, a new object).
  static Com adopt(T* p) {
    Com c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own.
  static Com ref(T* p) {
    if (p) p->AddRef();
    return adopt(p);
  }
  Com(const Com& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  Com(Com&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Com& operator=(Com other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Com() {
    if (p_) p_->Release();
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** put() {
    *this = Com();
    return &p_;
  }

  // The same object as another interface (its iid_of), or empty when it has none.
  template <class U>
  Com<U> as() const {
    Com<U> out;
    if (p_) p_->QueryInterface(iid_of<U>, reinterpret_cast<void**>(out.put()));
    return out;
  }

 private:
  T* p_ = nullptr;
};

// A UTF-16 string a COM callee allocated with CoTaskMemAlloc, as UTF-8; frees it.
inline std::string take_string(LPWSTR text) {
  std::string out = text ? narrow(text) : std::string();
  CoTaskMemFree(text);
  return out;
}

// A copy the caller frees with CoTaskMemFree, as COM out-strings are.
inline LPWSTR task_string(std::wstring_view text) {
  auto* out = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  text.copy(out, text.size());
  out[text.size()] = L'\0';
  return out;
}

// COM interfaces have no destructor in their vtable; ours is virtual, reached from Release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The IUnknown part of a COM object of ours that implements interface I (with its iid_of).
// Reference counts are atomic: runtimes may release our objects from their own threads.
template <class I>
class ComObject : public I {
 public:
  virtual ~ComObject() = default;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(wanted, IID_IUnknown) || IsEqualIID(wanted, iid_of<I>)) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;  // COM objects own themselves
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// A new COM object of type T, its first reference owned by the result.
template <class I, class T, class... Args>
Com<I> make_com(Args&&... args) {
  return Com<I>::adopt(new T(std::forward<Args>(args)...));
}

// The two arguments of a handler interface's one method, Invoke(A, B).
template <class Method>
struct InvokeArguments;
template <class I, class A, class B>
struct InvokeArguments<HRESULT (STDMETHODCALLTYPE I::*)(A, B)> {
  using First = A;
  using Second = B;
};

// A callback object for handler interface I, running `fn` for its Invoke.
template <class I, class F>
class Callback final : public ComObject<I> {
  using Arguments = InvokeArguments<decltype(&I::Invoke)>;

 public:
  explicit Callback(F fn) : fn_(std::move(fn)) {}
  HRESULT STDMETHODCALLTYPE Invoke(typename Arguments::First a, typename Arguments::Second b) override {
    return fn_(a, b);
  }

 private:
  F fn_;
};

template <class I, class F>
Com<I> callback(F fn) {
  return make_com<I, Callback<I, F>>(std::move(fn));
}

#pragma GCC diagnostic pop

}  // namespace norva::windows
