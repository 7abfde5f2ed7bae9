# The two commands that matter: `make run` and `make test`. Each installs what it needs first.
BUILD_DIR ?= build
SAN_DIR   ?= build-sanitize
CMAKE_ARGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVA_WERROR=ON

.PHONY: run test demo screenshot deps build

deps:
	@scripts/deps.sh

build: deps
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(BUILD_DIR)

# Starts the app against the real product site (inside a private X server when there is no display).
run: build
	@scripts/with-display.sh $(BUILD_DIR)/bin/pictavo-desktop

# Every test: unit tests (also under ASan/UBSan), then the end-to-end tests in a private X server.
test: deps
	@scripts/test.sh $(BUILD_DIR) $(SAN_DIR)

# Serves the bundled test site on loopback and starts the app built against it: works offline.
demo: build
	@scripts/demo.sh $(BUILD_DIR)

# Saves a screenshot of the app on the test site to screenshot.png.
screenshot: build
	@scripts/xsession.sh scripts/screenshot.sh $(BUILD_DIR) screenshot.png
