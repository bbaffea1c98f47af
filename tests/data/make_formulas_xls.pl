#!/usr/bin/perl
# Writes formulas.xls: an Excel 97-2003 workbook whose cells hold formulas with
# their stored results, written with Spreadsheet::WriteExcel (Debian package
# libspreadsheet-writeexcel-perl), an independent writer. Run from this directory.
use strict;
use warnings;
use utf8;
use Encode ();
use Spreadsheet::WriteExcel;

# WriteExcel 2.40 stores a non-ASCII formula result big-endian; the format
# wants UTF-16LE, so its packing of that one record is replaced here.
{
    no warnings 'redefine';
    *Spreadsheet::WriteExcel::Worksheet::_get_formula_string = sub {
        my ($self, $string) = @_;
        my $chars = length $string;
        my $wide  = $string =~ /[^\x00-\xFF]/ ? 1 : 0;
        my $bytes = $wide ? Encode::encode('UTF-16LE', $string) : Encode::encode('latin1', $string);
        return pack('vv', 0x0207, 3 + length $bytes) . pack('vC', $chars, $wide) . $bytes;
    };
}

my $wb = Spreadsheet::WriteExcel->new('formulas.xls');
my $date = $wb->add_format(num_format => 'yyyy-mm-dd');
my $ws = $wb->add_worksheet('公式');
$ws->write_string(0, 0, '原名');
$ws->write_string(0, 1, '新名');
$ws->write_string(0, 2, '说明');

my @rows = (
    # old name (text or [formula, result]), new name [formula, result], format
    ['文字结果', ['="A"&"B"', '春节_公式']],
    [['="IMG_"&"0003"', 'IMG_0003'], ['="X"', '公式键']],
    ['数字结果', ['=1+2', 3]],
    ['小数结果', ['=7/2', 3.5]],
    ['布尔结果', ['=1=1', 'TRUE']],
    ['假值结果', ['=1=2', 'FALSE']],
    ['错误结果', ['=1/0', '#DIV/0!']],
    ['空结果', ['=""', '']],
    ['日期结果', ['=DATE(2024,2,29)', 45351], $date],
    ['拉丁结果', ['="photo"', 'photo_01']],
);
my $r = 1;
for my $row (@rows) {
    my ($old, $new, $format) = @$row;
    if (ref $old) { $ws->write_formula($r, 0, $old->[0], undef, $old->[1]); }
    else          { $ws->write_string($r, 0, $old); }
    $ws->write_formula($r, 1, $new->[0], $format, $new->[1]);
    $r++;
}
$ws->write_string($r, 0, '普通');
$ws->write_string($r, 1, '文字');
$wb->close;
