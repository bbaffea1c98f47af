#!/usr/bin/python3
"""Names to measure the garble repair on, written to standard output (or a
file) one name a line, from the dictionaries Debian installs.

  make_repair_corpus.py [--measure M,M] [--group TEXT] [--cap N] [--forms] [--sample] [OUT]

Columns (tab-separated): measure, group, variant, split, encoding, name as hex
bytes (or, after a "'", as UTF-8 text), expected as hex UTF-8.

Measures:
  stay     correct names, every word of every word list in /usr/share/dict
           and every stem of every hunspell dictionary: the word, the word
           with an extension, their decomposed form (NFD) where it differs,
           and words joined as file names are ("_", "-", " ", with digits).
           Encoding "*": left alone under every choice. Group: the list.
  route    Chinese and Japanese text garbled by one route; to come back
           exactly under its encoding (and under the automatic choice).
  rare     Chinese and Japanese personal names with characters that are rare
           outside names, garbled by every route; to come back exactly.
  damaged  garbled names that lost a byte on the way (one byte dropped, cut
           in the middle of a character, a no-break space turned into a
           space); expected holds the characters that survived whole.
  other    Korean, Cyrillic and Greek words (of those the model's split holds
           out) written in CP949, CP1251 and CP1253 and garbled by the
           legacy-byte routes; to stay under every choice.
split: "H" for a language or source kept out of the name model, "h" for the
1 in 4 words its own split holds out of its sources, "t" for the rest.

Routes: bytes (legacy bytes as a directory lists them), cp437 cp850 latin1
cp1252 (legacy bytes read in that code page and stored as UTF-8),
legacy-utf8 (legacy bytes that are valid UTF-8 as they stand), utf8-latin1
utf8-cp1252 utf8-cp437 (UTF-8 read so and stored again), utf8-legacy (UTF-8
read in the legacy encoding and stored again, where every byte survived).

--forms adds the word forms hunspell's unmunch expands from each dictionary's
stems (at most 500,000 a dictionary, within 20 s). --cap N takes at most N words of each Chinese or Japanese source and of each
other-encoding language (the least by CRC-32); 0 takes all. --sample writes a
small fixed sample of every measure (for the tests).
"""
import argparse, bz2, functools, glob, multiprocessing, os, re, subprocess, sys, unicodedata, zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_name_model as model  # noqa: E402  (its held-out split)

# Kept out of the name model on purpose: the decision must hold for them
# without their data.
HELD_LANGS = {'ro', 'is', 'fo', 'gd', 'ga', 'gv', 'eu', 'vi', 'lv', 'lt', 'et', 'eo', 'br', 'sl', 'sq', 'oc',
              'kmr'}
HELD_LISTS = {'faroese', 'gaelic', 'irish', 'manx', 'esperanto'}
EXTS = ['.txt', '.jpg', '.pdf', '.docx', '.mp3', '.c', '.tar.gz', '.odt']

LEGACY = {'GB18030': 'gb18030', 'Big5': 'big5', 'ShiftJIS': 'shift_jis'}
# What Windows reads UTF-8 with in each of those locales.
MISREAD = {'GB18030': 'gbk', 'Big5': 'big5', 'ShiftJIS': 'shift_jis'}


def crc(text):
    return zlib.crc32(text.encode('utf-8', 'surrogatepass'))


def cp1252(data):
    # Five bytes have no character in Windows-1252; the system's reading
    # gives the control character of the same value there.
    return ''.join(bytes([b]).decode('cp1252') if b not in (0x81, 0x8D, 0x8F, 0x90, 0x9D) else chr(b)
                   for b in data)


READ = {
    'cp437': lambda b: b.decode('cp437'),
    'cp850': lambda b: b.decode('cp850'),
    'latin1': lambda b: b.decode('latin-1'),
    'cp1252': cp1252,
}
UTF8_READ = {
    'utf8-latin1': READ['latin1'],
    'utf8-cp1252': cp1252,
    'utf8-cp437': READ['cp437'],
}


def pick(words, cap, salt):
    words = list(dict.fromkeys(words))
    if not cap or len(words) <= cap:
        return words
    return sorted(words, key=lambda w: zlib.crc32((salt + w).encode('utf-8')))[:cap]


def is_cjk(c):
    return model.is_cjk_letter(c)


# ---- correct names ----

def read_list(path):
    with open(path, 'rb') as f:
        data = f.read()
    try:
        text = data.decode('utf-8')
    except UnicodeDecodeError:  # the Norwegian, Swedish and Manx lists are Latin-1
        text = data.decode('latin-1')
    return [w.strip() for w in text.split('\n') if w.strip()]


def read_dic(path):
    enc = 'utf-8'
    aff = path[:-4] + '.aff'
    if os.path.exists(aff):
        with open(aff, 'rb') as a:
            m = re.search(rb'^\s*SET\s+(\S+)', a.read(), re.M)
            if m:
                enc = m.group(1).decode('ascii', 'replace').lower()
                enc = {'microsoft-cp1251': 'cp1251', 'tis620-2533': 'tis-620'}.get(enc, enc)
    try:
        f = open(path, encoding=enc, errors='replace')
    except LookupError:
        f = open(path, encoding='utf-8', errors='replace')
    words = []
    with f:
        first = True
        for line in f:
            if first:  # the count of entries
                first = False
                if line.strip().isdigit():
                    continue
            line = line.strip()
            if not line or line.startswith('#') or line.startswith('\t'):
                continue
            w = re.split(r'(?<!\\)/', line.split('\t')[0].split(' ')[0])[0].replace('\\/', '/')
            if w and '\ufffd' not in w and '/' not in w:
                words.append(w)
    return words


FORMS_CAP = 500000


def dic_encoding(path):
    aff = path[:-4] + '.aff'
    enc = 'utf-8'
    if os.path.exists(aff):
        with open(aff, 'rb') as a:
            m = re.search(rb'^\s*SET\s+(\S+)', a.read(), re.M)
            if m:
                enc = m.group(1).decode('ascii', 'replace').lower()
                enc = {'microsoft-cp1251': 'cp1251', 'tis620-2533': 'tis-620'}.get(enc, enc)
    return enc


def read_dic_forms(path):
    """The stems and, where hunspell's unmunch expands them within 20 s,
    their forms (at most FORMS_CAP of them)."""
    words = read_dic(path)
    try:
        p = subprocess.Popen(['unmunch', path, path[:-4] + '.aff'], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    except OSError:
        return words
    forms = []
    try:
        enc = dic_encoding(path)
        import codecs
        codecs.lookup(enc)
    except LookupError:
        enc = 'utf-8'
    timer = __import__('threading').Timer(20, p.kill)
    timer.start()
    for line in p.stdout:
        w = line.decode(enc, 'replace').strip()
        if w and '\ufffd' not in w and '/' not in w:
            forms.append(w)
        if len(forms) >= FORMS_CAP:
            break
    p.kill()
    p.wait()
    timer.cancel()
    return list(dict.fromkeys(words + forms))


def word_lists(forms=False):
    """(group, held out, words) of every word list and hunspell dictionary."""
    seen = set()
    out = []
    for path in sorted(glob.glob('/usr/share/dict/*')):
        base = os.path.basename(path)
        real = os.path.realpath(path)
        if base.startswith('README') or base.endswith('pre-dictionaries-common') or base == 'words' \
                or os.path.islink(path) or not os.path.isfile(real) or real in seen:
            continue
        seen.add(real)
        out.append(('dict:' + base, base in HELD_LISTS, path, read_list))
    for path in sorted(glob.glob('/usr/share/hunspell/*.dic') + glob.glob('/usr/share/myspell/dicts/*.dic')):
        real = os.path.realpath(path)
        if real in seen or not os.path.isfile(real):
            continue
        seen.add(real)
        base = os.path.basename(real)[:-4]
        lang = re.split(r'[_-]', base)[0].lower()
        out.append(('hunspell:' + base, lang in HELD_LANGS, real, read_dic_forms if forms else read_dic))
    return out


def stay_rows(group, held, words):
    words = list(dict.fromkeys(unicodedata.normalize('NFC', w) for w in words))
    own = not held and group in MODEL_LISTS
    for w in words:
        split = 'H' if held else 'h' if own and model.held_out(w) else 't'
        ext = EXTS[crc(w) % len(EXTS)]
        yield 'word', split, w
        yield 'ext', split, w + ext
        d = unicodedata.normalize('NFD', w)
        if d != w:
            yield 'nfd', split, d
            yield 'nfd-ext', split, d + ext
    # File names as people write them: words joined, with digits, some
    # decomposed; every word takes part in one.
    order = sorted(words, key=lambda w: zlib.crc32(('join' + w).encode('utf-8')))
    for j in range(0, len(order) - 1, 3):
        g = order[j:j + 3]
        h = crc(''.join(g))
        kind = h % 4
        if kind == 0:
            variant, name = 'join_', '_'.join(g)
        elif kind == 1:
            variant, name = 'join-', '-'.join(g)
        elif kind == 2:
            variant, name = 'join ', ' '.join(g)
        else:
            variant = 'digits'
            n = (h >> 4) % 100
            name = ['%s %02d' % (' '.join(g), n), '%d-%02d-%02d %s' % (2000 + n % 25, 1 + n % 12, 1 + n % 28, g[0]),
                    '%s_%s (%d)' % (g[0], g[-1], 1 + n % 9), 'IMG_%04d %s' % (h % 10000, '_'.join(g))][(h >> 12) % 4]
        if (h >> 16) % 2:
            name += EXTS[(h >> 17) % len(EXTS)]
        if (h >> 20) % 4 == 0:
            nfd = unicodedata.normalize('NFD', name)
            if nfd != name:
                name, variant = nfd, variant + '-nfd'
        split = 'H' if held else 'h' if own and all(model.held_out(w) for w in g) else 't'
        yield variant, split, name


# Lists the model's frequencies were taken from (its own split applies).
MODEL_LISTS = {'dict:' + n for n in model.WORD_LISTS} | {'hunspell:' + n for n in model.HUNSPELL}


# ---- Chinese and Japanese text ----

def fortunes():
    chunks = []
    for name in ('chinese.u8', 'song100.u8', 'tang300.u8'):
        path = '/usr/share/games/fortunes/' + name
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = re.sub(r'\x1b\[[0-9;]*m', '', f.read())
        for run in re.findall(r'[\u3400-\u9fff]+', text):
            # Pieces of a title's length, cut where the CRC says.
            i = 0
            while len(run) - i >= 2:
                n = 2 + crc(run[i:i + 12]) % 9
                chunks.append(run[i:i + n])
                i += n
    return chunks


def friso(name):
    path = '/usr/share/friso/dict/UTF-8/' + name
    if not os.path.exists(path):
        return []
    with open(path, encoding='utf-8', errors='replace') as f:
        return [w for w in (line.split('/')[0].strip() for line in f if not line.startswith('#'))
                if len(w) >= 1 and all(is_cjk(c) for c in w)]


def to_traditional(words):
    if not words:
        return []
    try:
        r = subprocess.run(['opencc', '-c', 's2t.json'], input='\n'.join(words), capture_output=True,
                           text=True, check=True)
    except (OSError, subprocess.CalledProcessError):
        return []
    return [w for w in r.stdout.split('\n') if w]


def edict(path):
    if not os.path.exists(path):
        return []
    words = []
    with open(path, encoding='euc_jp', errors='replace') as f:
        next(f)
        for line in f:
            for w in line.split(' ', 1)[0].split(';'):
                w = re.sub(r'\(.*?\)', '', w)
                if len(w) >= 2 and all(is_cjk(c) or c == 'ー' for c in w):
                    words.append(w)
    return words


def cjk_sources(cap):
    """(encoding, group, split, words)."""
    out = []
    try:
        zh = model.chinese_words()
    except (OSError, subprocess.CalledProcessError):
        zh = []
    out.append(('GB18030', 'zh-Hans:opencc', 'h', pick([s for s, _ in zh if model.held_out(s)], cap, 'o')))
    out.append(('Big5', 'zh-Hant:opencc', 'h',
                pick(sorted({t for s, ts in zh if model.held_out(s) for t in ts}), cap, 'o')))
    main = friso('lex-main.lex')
    out.append(('GB18030', 'zh-Hans:friso', 'H', pick([w for w in main if len(w) >= 2], cap, 'f')))
    verse = fortunes()
    out.append(('GB18030', 'zh-Hans:fortunes', 'H', pick(verse, cap, 'v')))
    out.append(('Big5', 'zh-Hant:friso', 'H', to_traditional(pick([w for w in main if len(w) >= 2], cap, 't'))))
    out.append(('Big5', 'zh-Hant:fortunes', 'H', to_traditional(pick(verse, cap, 'u'))))
    # Personal names from friso's surname and given-name lists.
    surnames = friso('lex-lname.lex')
    given1 = friso('lex-sname.lex')
    first, second = friso('lex-dname-1.lex'), friso('lex-dname-2.lex')
    names = []
    if surnames and given1 and first and second:
        for i in range(cap or 60000):
            h = zlib.crc32(b'person%d' % i)
            s = surnames[h % len(surnames)]
            g = given1[(h >> 9) % len(given1)] if (h >> 30) % 3 == 0 else \
                first[(h >> 9) % len(first)] + second[(h >> 18) % len(second)]
            names.append(s + g)
    out.append(('GB18030', 'zh-Hans:names', 'H', list(dict.fromkeys(names))))
    try:
        ja = model.japanese_words()
    except OSError:
        ja = []
    out.append(('ShiftJIS', 'ja:ipadic', 'h', pick([w for w in ja if model.held_out(w)], cap, 'i')))
    out.append(('ShiftJIS', 'ja:edict', 'H', pick(edict('/usr/share/edict/edict'), cap, 'e')))
    out.append(('ShiftJIS', 'ja:enamdict', 'H', pick(edict('/usr/share/edict/enamdict'), cap, 'n')))
    return [s for s in out if s[3]]


def garble(word, enc):
    """(route, name bytes) of every route that changes the name."""
    try:
        legacy = word.encode(LEGACY[enc])
    except UnicodeEncodeError:
        return []
    utf8 = word.encode('utf-8')
    rows = []
    try:
        legacy.decode('utf-8')
        rows.append(('legacy-utf8', legacy))
    except UnicodeDecodeError:
        rows.append(('bytes', legacy))
    for route, read in READ.items():
        rows.append((route, read(legacy).encode('utf-8')))
    for route, read in UTF8_READ.items():
        rows.append((route, read(utf8).encode('utf-8')))
    try:
        misread = utf8.decode(MISREAD[enc])
        if misread.encode(MISREAD[enc]) == utf8:
            rows.append(('utf8-legacy', misread.encode('utf-8')))
    except UnicodeDecodeError:
        pass
    return [(r, n) for r, n in rows if n != utf8]


def with_ext(word):
    h = crc(word)
    return word + EXTS[(h >> 3) % len(EXTS)] if h % 2 else word


def route_rows(sources):
    for enc, group, split, words in sources:
        for w in words:
            name = with_ext(w)
            for route, data in garble(name, enc):
                if route != 'legacy-utf8':  # counted over whole sources below
                    yield 'route', group, route, split, enc, data, name


def legacy_utf8_rows(sources):
    """The legacy bytes that read as UTF-8: rare, so looked for in whole sources."""
    for enc, group, split, words in sources:
        for w in words:
            try:
                legacy = w.encode(LEGACY[enc])
                legacy.decode('utf-8')
            except (UnicodeEncodeError, UnicodeDecodeError):
                continue
            if legacy != w.encode('utf-8'):
                yield 'route', group, 'legacy-utf8', split, enc, legacy, w


def unihan(field, filename):
    out = []
    path = '/usr/share/unicode/' + filename
    if not os.path.exists(path):
        return out
    with bz2.open(path, 'rt', encoding='utf-8') as f:
        for line in f:
            if ('\t%s\t' % field) in line:
                out.append(chr(int(line.split('\t')[0][2:], 16)))
    return out


def rare_rows(cap):
    """Personal names holding characters that are rare outside names: those
    of the 2013 list of standard characters that GB2312 lacks (堃 喆 昇 ...)
    and Japan's name-only kanji."""
    def encodable(c, codec):
        try:
            c.encode(codec)
            return True
        except UnicodeEncodeError:
            return False
    tgh = unihan('kTGH', 'Unihan_OtherMappings.txt.bz2')
    rare_zh = [c for c in tgh if not encodable(c, 'gb2312') and encodable(c, 'gbk')]
    jinmei = unihan('kJinmeiyoKanji', 'Unihan_OtherMappings.txt.bz2')
    surnames = friso('lex-lname.lex')
    common = friso('lex-sname.lex')
    ja_surnames = [w for w in edict('/usr/share/edict/enamdict') if 2 <= len(w) <= 3 and all(is_cjk(c) for c in w)]
    ja_surnames = pick(ja_surnames, 500, 's')
    plans = [('GB18030', 'zh-Hans:rare', surnames, rare_zh),
             ('Big5', 'zh-Hant:rare', to_traditional(surnames), [c for c in rare_zh if encodable(c, 'big5')]),
             ('ShiftJIS', 'ja:jinmeiyo', ja_surnames, [c for c in jinmei if encodable(c, 'shift_jis')])]
    for enc, group, family, rare in plans:
        family = [s for s in family if encodable(s, LEGACY[enc])]
        if not family or not rare or not common:
            continue
        names = []
        for i in range(cap or 20000):
            h = zlib.crc32(b'rare%d' % i)
            given = rare[(h >> 8) % len(rare)]
            if (h >> 28) % 2:
                given = (given + common[(h >> 16) % len(common)]) if (h >> 29) % 2 else \
                    (common[(h >> 16) % len(common)] + given)
            names.append(family[h % len(family)] + given)
        for name in dict.fromkeys(names):
            n = with_ext(name)
            for route, data in garble(n, enc):
                yield 'rare', group, route, 'H', enc, data, n


def spans(text, codec):
    """Byte ranges of each character of text in codec."""
    out, pos = [], 0
    for c in text:
        n = len(c.encode(codec))
        out.append((pos, pos + n))
        pos += n
    return out


def damaged_rows(sources, per_source):
    # Legacy bytes by the raw and code-page routes, UTF-8 by its misreadings.
    routes = [('bytes', None), ('cp437', READ['cp437']), ('latin1', READ['latin1']), ('cp1252', cp1252)]
    uroutes = list(UTF8_READ.items())
    for enc, group, split, words in sources:
        for w in pick([w for w in words if len(w) >= 2], per_source, 'damage'):
            name = with_ext(w)
            try:
                legacy = name.encode(LEGACY[enc])
            except UnicodeEncodeError:
                continue
            for data, codec, rlist in ((legacy, LEGACY[enc], routes), (name.encode('utf-8'), 'utf-8', uroutes)):
                sp = spans(name, codec)
                wide = [k for k, (a, b) in enumerate(sp) if b - a > 1]
                if not wide:
                    continue
                h = crc(name + codec)
                k = wide[h % len(wide)]
                a, b = sp[k]
                i = a + (h >> 8) % (b - a)
                drop = data[:i] + data[i + 1:]
                lost_drop = name[:k] + name[k + 1:]
                cut = data[:a + 1 + (h >> 12) % (b - a - 1)]
                lost_cut = name[:k]
                for route, read in rlist:
                    for kind, d, survived in (('drop', drop, lost_drop), ('cut', cut, lost_cut)):
                        out = d if read is None else read(d).encode('utf-8')
                        yield 'damaged', group, kind + ':' + route, split, enc, out, survived
                    if read is None:
                        continue
                    # A no-break space that some tool turned into a space:
                    # every character whose bytes held it is lost.
                    text = read(data)
                    if '\xa0' not in text:
                        continue
                    hit = {j for j, ch in enumerate(text) if ch == '\xa0'}
                    survived = ''.join(c for c, (x, y) in zip(name, sp) if not any(x <= j < y for j in hit))
                    yield 'damaged', group, 'nbsp:' + route, split, enc, text.replace('\xa0', ' ').encode('utf-8'), \
                        survived


OTHER = [('CP949', 'cp949', ['ko']), ('CP1251', 'cp1251', ['ru_RU', 'uk_UA', 'bg_BG', 'be_BY']),
         ('CP1253', 'cp1253', ['el_GR'])]


def other_rows(cap):
    for enc, codec, dicts in OTHER:
        for d in dicts:
            path = '/usr/share/hunspell/%s.dic' % d
            if not os.path.exists(path):
                continue
            # Only the words the model's own split holds out: the model may
            # learn these languages from the same dictionaries.
            # The Korean dictionary keeps its words as letters (jamo): composed
            # here into the syllables a file name has.
            words = [unicodedata.normalize('NFC', w) for w in read_dic(path)]
            words = [w for w in words if any(ord(c) > 0x7F for c in w) and model.held_out(w)]
            for w in pick(words, cap, 'other'):
                name = with_ext(w)
                try:
                    legacy = name.encode(codec)
                except UnicodeEncodeError:
                    continue
                yield 'other', enc + ':' + d, 'bytes', 'h', enc, legacy, ''
                for route, read in READ.items():
                    yield 'other', enc + ':' + d, route, 'h', enc, read(legacy).encode('utf-8'), ''


STAY_PARTS = 8


@functools.lru_cache(maxsize=1)
def read_words(path, reader):
    # The parts of a list come one after another: each process reads it once.
    return reader(path)


def stay_part(task):
    (group, held, path, reader), part, parts = task
    words = read_words(path, reader)[part::parts]
    lines = []
    for variant, split, name in stay_rows(group, held, words):
        if '\t' in name or '\n' in name:
            name = name.encode('utf-8', 'surrogatepass').hex()
        else:
            name = "'" + name
        lines.append('stay\t%s\t%s\t%s\t*\t%s\t\n' % (group, variant, split, name))
    return ''.join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--measure', default='stay,route,rare,damaged,other')
    ap.add_argument('--group', default='', help='only groups holding this text')
    ap.add_argument('--cap', type=int, default=40000)
    ap.add_argument('--sample', action='store_true')
    ap.add_argument('--forms', action='store_true', help="hunspell's expanded forms too, not only its stems")
    ap.add_argument('out', nargs='?')
    args = ap.parse_args()
    measures = set(args.measure.split(','))
    out = open(args.out, 'w', encoding='utf-8', newline='\n') if args.out else sys.stdout
    sample = args.sample
    cap = 40 if sample else args.cap

    def emit(measure, group, variant, split, enc, name, expected):
        if args.group in group:
            out.write('%s\t%s\t%s\t%s\t%s\t%s\t%s\n' % (measure, group, variant, split, enc, name.hex(),
                                                       expected.encode('utf-8').hex()))

    if 'stay' in measures:
        lists = [x for x in word_lists(args.forms) if args.group in x[0]]
        if sample:
            for group, held, path, reader in lists:
                words = pick([w for w in reader(path) if any(ord(c) > 0x7F for c in w)], 20, 'stay')
                for variant, split, name in stay_rows(group, held, words):
                    emit('stay', group, variant, split, '*', name.encode('utf-8', 'surrogatepass'), '')
        else:
            # Whole lists are tens of millions of names: made in parts, on
            # every core, written as text.
            tasks = [(x, part, STAY_PARTS) for x in lists for part in range(STAY_PARTS)]
            with multiprocessing.Pool() as pool:
                # A few parts at a time: the reader is slower than the makers,
                # and what is made ahead waits in memory.
                step = 2 * (os.cpu_count() or 1)
                for i in range(0, len(tasks), step):
                    for text in pool.map(stay_part, tasks[i:i + step]):
                        out.write(text)
    if measures & {'route', 'damaged'}:
        sources = cjk_sources(cap)
        if 'route' in measures:
            for row in route_rows(sources):
                emit(*row)
            full = sources if sample else cjk_sources(0)
            for row in legacy_utf8_rows([(e, g, s, pick(w, 400, 'lu') if sample else w) for e, g, s, w in full]):
                emit(*row)
        if 'damaged' in measures:
            for row in damaged_rows(sources, 25 if sample else (cap // 2 if cap else 0)):
                emit(*row)
    if 'rare' in measures:
        for row in rare_rows(100 if sample else (cap // 2 if cap else 0)):
            emit(*row)
    if 'other' in measures:
        for row in other_rows(60 if sample else cap):
            emit(*row)
    out.flush()


if __name__ == '__main__':
    try:
        main()
    except BrokenPipeError:
        pass
