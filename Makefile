BUILD      ?= build
BUILD_TYPE ?= Release
PREFIX     ?= /usr/local
JOBS       ?= 2

.PHONY: deps configure build run test bench install screenshot clean fuzz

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

# Fuzzes the workbook readers under ASan and UBSan (clang, libFuzzer) in
# build-fuzz/; FUZZ_SECONDS per target. Not part of `make test`.
fuzz:
	bash scripts/fuzz.sh

install: build
	cmake --install $(BUILD)

# Regenerates docs/screenshot.png from the program's own offscreen grab.
screenshot: build
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/namesmith-screenshot docs/screenshot.png \
	  /home/user/照片/IMG_0001.jpg /home/user/照片/IMG_0002.jpg /home/user/照片/旅行/海边.png \
	  /home/user/测序/sample01.ab1 /home/user/测序/sample01.seq

clean:
	rm -rf $(BUILD)
