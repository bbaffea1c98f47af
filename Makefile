# SPDX-License-Identifier: GPL-3.0-or-later
BUILD      ?= build
BUILD_TYPE ?= Release
PREFIX     ?= /usr/local
JOBS       ?= 2
# `make install` builds in a folder of its own with the tests and benchmark off.
INSTALL_BUILD ?= build-install

.PHONY: deps configure build run test bench install uninstall package screenshot clean fuzz

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/namesmith

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD)/namesmith-bench

install: deps
	@cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	  -DNAMESMITH_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)

# Removes exactly the files the last `make install` put in place.
uninstall:
	@test -f $(INSTALL_BUILD)/install_manifest.txt || { echo "nothing installed from $(INSTALL_BUILD)"; exit 1; }
	bash scripts/uninstall.sh $(INSTALL_BUILD)/install_manifest.txt

# The Debian package build/namesmith_<version>_<arch>.deb, from the usual build.
package: build
	cd $(BUILD) && cpack -G DEB

# Fuzzes the workbook readers, the number formats and the reading helper over
# its socket under ASan and UBSan (clang, libFuzzer) in build-fuzz/, one target
# at a time, FUZZ_SECONDS each. Not part of `make test`, which replays the
# inputs kept in tests/fuzz/reproducers.
fuzz:
	bash scripts/fuzz.sh

# Regenerates docs/screenshot.png from the program's own offscreen grab.
screenshot: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/namesmith-screenshot docs/screenshot.png \
	  /home/user/照片/IMG_0001.jpg /home/user/照片/IMG_0002.jpg /home/user/照片/旅行/海边.png \
	  /home/user/测序/sample01.ab1 /home/user/测序/sample01.seq

clean:
	rm -rf $(BUILD) $(INSTALL_BUILD)
