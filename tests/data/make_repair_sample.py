#!/usr/bin/python3
"""Names to measure the garble repair on: real words, as they are and garbled.

  make_repair_sample.py            writes repair_sample.tsv beside this script
                                   (a test-sized sample, committed)
  make_repair_sample.py --all OUT  writes every word of the lists to OUT
                                   (for namesmith-bench's `repair` line)

Columns: kind, encoding, route, split, name as hex bytes, expected.
  kind "stay":    a correct European word (with or without an extension),
                  to be left alone under every encoding; expected is empty.
  kind "garbled": a Chinese or Japanese word or name garbled by route, to be
                  repaired to expected under encoding.
  split "h": held out of scripts/make_name_model.py's frequencies; "t": not.
Routes: bytes (raw legacy bytes, as a Linux directory lists them), cp437,
cp850, latin1, cp1252 (the legacy bytes misread in that code page and stored
as UTF-8), utf8-latin1, utf8-cp1252 (UTF-8 misread so, and stored as UTF-8
again).

Sources (Debian packages): libopencc-data + opencc (STPhrases: simplified
phrases and their traditional forms, the traditional ones through Big5),
mecab-ipadic (Japanese words and names, through Shift-JIS), the European word
lists wngerman wfrench wspanish wportuguese witalian wpolish wnorwegian
wswedish wdanish and hunspell-tr hunspell-cs hunspell-hu. Chinese personal
names are made from common surnames and given-name characters listed below.
"""
import os, sys, zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts'))
import make_name_model as model  # noqa: E402

SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤欧阳司马诸葛'
GIVEN = '伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华建国志红玉文辉鹏宇浩然子轩梓涵欣怡雨晨思佳俊博宁婷颖琳晶慧雪梅海燕波斌峰鑫瑞嘉琪昊天晓东旭阳佳乐诗涵一诺依璇堃喆玥昕晗淼森垚犇珺'
EXTS = ['.txt', '.jpg', '.pdf', '.docx']
SYMBOLS = ['★', '①', '②', 'Ⅱ', '【重要】', '（副本）', '№', '※']

def cp1252(data):
    # Windows-1252 has no character at five bytes; the system's reading gives
    # the control character of the same value there.
    return ''.join(bytes([b]).decode('cp1252') if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else chr(b)
                   for b in data)

ROUTES = {
    'cp437': lambda b: b.decode('cp437'),
    'cp850': lambda b: b.decode('cp850'),
    'latin1': lambda b: b.decode('latin-1'),
    'cp1252': cp1252,
}

def crc(word):
    return zlib.crc32(word.encode('utf-8'))

def garbled_rows(word, encoding, codec):
    split = 'h' if model.held_out(word) else 't'
    try:
        legacy = word.encode(codec)
    except UnicodeEncodeError:
        return
    rows = [('bytes', legacy)]
    for route, read in ROUTES.items():
        rows.append((route, read(legacy).encode('utf-8')))
    utf8 = word.encode('utf-8')
    rows.append(('utf8-latin1', utf8.decode('latin-1').encode('utf-8')))
    rows.append(('utf8-cp1252', cp1252(utf8).encode('utf-8')))
    for route, name in rows:
        if name != utf8:
            yield ('garbled', encoding, route, split, name.hex(), word)

def chinese_names(count):
    names = []
    for i in range(count):
        h = zlib.crc32(b'name%d' % i)
        surname = SURNAMES[h % len(SURNAMES)]
        given = GIVEN[(h >> 8) % len(GIVEN)]
        if (h >> 16) % 3:
            given += GIVEN[(h >> 20) % len(GIVEN)]
        names.append(surname + given)
    return names

def sources():
    zh = model.chinese_words()
    simplified = [s for s, _ in zh]
    traditional = sorted({t for _, ts in zh for t in ts})
    japanese = model.japanese_words()
    return simplified, traditional, japanese

def european_sources():
    out = []
    for name in model.WORD_LISTS + model.HUNSPELL:
        saved = (model.WORD_LISTS, model.HUNSPELL)
        model.WORD_LISTS = [name] if name in saved[0] else []
        model.HUNSPELL = [name] if name in saved[1] else []
        out.append((name, model.european_words()))
        model.WORD_LISTS, model.HUNSPELL = saved
    return out

def stay_rows(word, index):
    for name in (word, word + EXTS[index % len(EXTS)]):
        split = 'h' if model.held_out(word) else 't'
        yield ('stay', '*', 'text', split, name.encode('utf-8').hex(), '')

def pick(words, count, salt):
    """A fixed sample: the count words of least CRC."""
    return sorted(words, key=lambda w: zlib.crc32((salt + w).encode('utf-8')))[:count]

def write(path, rows):
    with open(path, 'w', encoding='utf-8') as f:
        for row in rows:
            f.write('\t'.join(row) + '\n')

def all_rows(sample):
    simplified, traditional, japanese = sources()
    names = chinese_names(200 if sample else 20000)
    symbols = [s + w for i, w in enumerate(pick(simplified, 40, 'sym') if sample else simplified[::50])
               for s in [SYMBOLS[crc(w) % len(SYMBOLS)]]]
    if sample:
        simplified, traditional, japanese = (pick(simplified, 300, 'zh'), pick(traditional, 150, 'tw'),
                                             pick(japanese, 200, 'ja'))
    for w in simplified + names + symbols:
        yield from garbled_rows(w, 'GB18030', 'gb18030')
    for w in traditional:
        yield from garbled_rows(w, 'Big5', 'big5')
    for w in japanese:
        yield from garbled_rows(w, 'ShiftJIS', 'shift_jis')
    for _, words in european_sources():
        wide = [w for w in words if any(ord(c) > 0x7F for c in w)]
        for i, w in enumerate(pick(wide, 250, 'eu') if sample else words):
            yield from stay_rows(w, i)

def main():
    if len(sys.argv) == 3 and sys.argv[1] == '--all':
        write(sys.argv[2], all_rows(False))
    else:
        out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'repair_sample.tsv')
        write(out, all_rows(True))
        print('wrote', out)

if __name__ == '__main__':
    main()
