# The two commands that matter: `make run` and `make test`. Each installs what it needs first:
# `make run` and `make demo` only what building and running the app needs (scripts/deps.sh run),
# the others also what the tests, the Windows build and the packages need (scripts/deps.sh test).
# `make run` and `make demo` build only what they start (the executable, the web-process extension
# it loads and the catalogues of its words); `make build` and `make test` build everything.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
TSAN_DIR  ?= build-tsan
WIN_DIR   ?= build-windows
FUZZ_DIR  ?= build-fuzz
FUZZ_SECONDS ?= 60
CMAKE_ARGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_WERROR=ON
BENCH_DIR ?= build-bench
BENCH_PORT = 47190
BENCH_CMAKE_ARGS = -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVA_BENCH_ECHO=ON -DNORVA_TESTS=ON \
                   -DPICTAVO_TEST_ORIGIN=http://127.0.0.1:$(BENCH_PORT)

.PHONY: run test demo screenshot deps test-deps configure build bench fuzz windows windows-screenshot package

deps:
	@scripts/deps.sh run

test-deps:
	@scripts/deps.sh test

configure: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) >/dev/null

build: test-deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) -DNORVA_TESTS=ON >/dev/null
	@cmake --build $(BUILD_DIR)

# What an executable needs beside it to run.
RUNTIME_TARGETS = norva_webext pictavo_translations

# Starts the app against the real product site (inside a private X server when there is no display,
# which then says how to look at the window and how to stop).
run: configure
	@cmake --build $(BUILD_DIR) --target pictavo-desktop $(RUNTIME_TARGETS)
	@scripts/with-display.sh $(BUILD_DIR)/bin/pictavo-desktop

# The Debian package, $(BUILD_DIR)/package/pictavo-desktop_<version>_<arch>.deb (CPack; dependencies
# from dpkg-shlibdeps), and the Windows installer, $(WIN_DIR)/pictavo-desktop-<version>-setup.exe (NSIS),
# signed when SIGN_CERT and SIGN_KEY, or SIGN_PKCS12, are given (packaging/windows/sign.sh).
ifeq ($(origin SIGN_PASSWORD),command line)
  $(error SIGN_PASSWORD on make's command line can be read by every user of this machine: put it in the environment)
endif
package: build
	@cmake --build $(BUILD_DIR) --target package
	@scripts/windows-build.sh $(BUILD_DIR) $(WIN_DIR) installer

# Every test: unit tests (also under ASan/UBSan, the threaded ones under TSan, the fuzz corpora
# replayed), then the end-to-end tests in a private X server.
test: test-deps
	@scripts/test.sh $(BUILD_DIR) $(SAN_DIR) $(TSAN_DIR) $(WIN_DIR)

# Cross-builds the Windows side with mingw-w64 into $(WIN_DIR) (third-party libraries from
# Debian's sources, cached in ~/.cache/pictavo).
windows: test-deps
	@scripts/windows-build.sh $(BUILD_DIR) $(WIN_DIR)

# Saves screenshot-windows.png: the Windows executable under Wine, which has no WebView2 runtime,
# showing its missing-runtime dialog.
windows-screenshot: windows
	@scripts/xsession.sh scripts/windows_screenshot.sh $(WIN_DIR)/bin/pictavo-desktop.exe screenshot-windows.png

# Runs every fuzz target for FUZZ_SECONDS (clang, libFuzzer); FUZZ_TARGETS picks some, FUZZ_MERGE=1
# keeps new inputs in the committed corpus.
fuzz: test-deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) tests/fuzz/run.sh $(FUZZ_DIR)

# A tour of what the app does, offline: serves the bundled site on its own loopback port (the demo
# build's origin, PICTAVO_DEMO_ORIGIN; the tests use another) and starts the demo build on its tour
# page (tests/site/demo/), with a data folder of its own that is removed when it ends.
demo: configure
	@cmake --build $(BUILD_DIR) --target pictavo-desktop-demo $(RUNTIME_TARGETS)
	@scripts/demo.sh $(BUILD_DIR)

# Saves a screenshot of the app on the test site to screenshot.png, and of the downloads panel, a
# permission prompt and the page shown when the site cannot be reached to screenshot-*.png. With
# UI_LANGUAGE=de (one of po/LINGUAS), the downloads panel and the prompt in that language, to
# screenshot-downloads-de.png and screenshot-prompt-de.png.
ifdef UI_LANGUAGE
screenshot: build
	@LANG=C.UTF-8 LANGUAGE=$(UI_LANGUAGE) PICTAVO_BIN_DIR=$(abspath $(BUILD_DIR))/bin scripts/xsession.sh \
	  python3 tests/e2e/screenshot_downloads.py screenshot-downloads-$(UI_LANGUAGE).png
	@LANG=C.UTF-8 LANGUAGE=$(UI_LANGUAGE) scripts/xsession.sh \
	  python3 scripts/prompt_screenshot.py $(BUILD_DIR) screenshot-prompt-$(UI_LANGUAGE).png
else
screenshot: build
	@scripts/xsession.sh scripts/screenshot.sh $(BUILD_DIR) screenshot.png
	@PICTAVO_BIN_DIR=$(abspath $(BUILD_DIR))/bin scripts/xsession.sh python3 tests/e2e/screenshot_downloads.py screenshot-downloads.png
	@scripts/xsession.sh python3 scripts/prompt_screenshot.py $(BUILD_DIR) screenshot-prompt.png
	@scripts/xsession.sh python3 scripts/offline_screenshot.py $(BUILD_DIR) screenshot-offline.png
endif

# Benchmarks against a floor program, surf, Chromium and a bare GTK window, in a private X server,
# the start-up held to two cores and then on all; prints a table of medians and ratios and writes
# the figures into bench/README.md, with the Windows executable's and installer's sizes. Its own
# build tree and loopback port, so it can run beside the tests.
bench: build
	@scripts/deps.sh test surf  # the peer browser
	@scripts/windows-build.sh $(BUILD_DIR) $(WIN_DIR) installer
	@cmake -S . -B $(BENCH_DIR) $(BENCH_CMAKE_ARGS) >/dev/null
	@cmake --build $(BENCH_DIR) --target pictavo-desktop pictavo-desktop-testsite floor gtk_window mapwatch assets_bench
	@cmake -S . -B $(BENCH_DIR)/network -G Ninja -DCMAKE_BUILD_TYPE=Release \
	       -DPICTAVO_TEST_ORIGIN=https://pictavo.test:47191 >/dev/null  # the product site over a network
	@cmake --build $(BENCH_DIR)/network --target pictavo-desktop-testsite
	@XDG_CONFIG_HOME=$(abspath bench/wm) scripts/xsession.sh python3 bench/run.py --build $(abspath $(BENCH_DIR)) \
	  --windows $(abspath $(WIN_DIR)) --readme bench/README.md
