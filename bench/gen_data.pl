#!/usr/bin/env perl
# SPDX-License-Identifier: BSD-2-Clause
# Writes the benchmark's inputs into the directory given as the only argument:
#
#   lf.txt         64 MiB of text lines ending in LF
#   crlf.txt       64 MiB of text lines ending in CR LF
#   lf_1g.txt      1 GiB: lf.txt 16 times
#   diz.txt        64 MiB of LF text with a description block 32 KiB before its end
#   diz_small.txt  4 KiB of LF text with the same block in its middle (for peak memory)
#   diz_1g.txt     1 GiB: lf.txt 15 times, then diz.txt (for peak memory)
#   diz_crlf.out   what the extractor writes for diz.txt (CR LF lines, led by the line end
#                  of the begin marker's own line), which bench/run compares its output with
#   small/NNN.txt  200 files of 4 KiB of LF text
#   many/NNNNN.txt 10,000 files of 4 KiB of LF text
#
# The text is made of words and punctuation in lines of varying length (empty lines
# included), from a fixed seed, so every run writes the same bytes. It holds no CR other
# than those of CR LF line ends and no 0x1A: the converter drops a lone CR and stops at 0x1A,
# which the outputs it is checked against (a plain LF to CR LF rewrite, unix2dos) do not, so
# either would make them differ for reasons the benchmark is not about. And it holds no "@",
# so that the one description block holds the only markers the extractor and grep look for.
use strict;
use warnings;

my $dir = shift // die "usage: gen_data.pl DIRECTORY\n";
my $MiB = 1024 * 1024;

my $seed = 20240501;
sub next_random {    # 31-bit linear congruential generator; same sequence on every perl
    use integer;
    $seed = ($seed * 1103515245 + 12345) & 0x7fffffff;
    return $seed >> 8;
}
sub pick { return $_[0]->[ next_random() % @{ $_[0] } ] }

my @words = qw(
    the of and to in is that for it as with was on be by this are or from at an not have
    which but all were when we there can been has more if will one their so out about
    up into them some could time these two may first then do any like other than now
    file files text line lines disk drive directory archive program version copy
    upload download board message messages system user users menu screen printer
    modem baud buffer byte bytes record records editor viewer format release notes
    shareware utility utilities conversion convert readme manual chapter section
    register registration support update updated install installation memory option
    options command commands default switch switches batch keyboard display colour
    window windows network node sysop caller callers door area areas transfer
    protocol compressed uncompressed listing description descriptions index
);
my @capitals = map { ucfirst } @words;
my @tails    = ('.', '.', '.', ',', ';', ':', '!', '?', ' -', '.', ')', '"');
my @numbers  = qw(1 2 3 10 12 16 42 64 128 256 640 1024 1991 1992 2400 9600 14400);

# One line of prose (without its line end), LENGTH bytes at most.
sub prose_line {
    my ($limit) = @_;
    my $line = pick(\@capitals);
    while (1) {
        my $r = next_random() % 100;
        my $word = $r < 4 ? pick(\@numbers) : $r < 12 ? pick(\@capitals) : pick(\@words);
        $word .= pick(\@tails) if next_random() % 9 == 0;
        last if length($line) + 1 + length($word) > $limit;
        $line .= ' ' . $word;
    }
    return $line;
}

# A pool of lines of realistic shape, from which the files draw: mostly 40 to 79 bytes,
# some short ones, some empty, a few long, a few indented lists and tables.
my @pool;
for (1 .. 8192) {
    my $kind = next_random() % 100;
    if ($kind < 8) {
        push @pool, '';
    } elsif ($kind < 20) {
        push @pool, prose_line(5 + next_random() % 30);
    } elsif ($kind < 26) {
        push @pool, '  - ' . prose_line(20 + next_random() % 50);
    } elsif ($kind < 30) {
        push @pool, join("\t", map { pick(\@numbers) } 1 .. 2 + next_random() % 6);
    } elsif ($kind < 34) {
        push @pool, prose_line(120 + next_random() % 180);
    } else {
        push @pool, prose_line(40 + next_random() % 40);
    }
}

# Text of exactly SIZE bytes in lines ending in EOL: lines from the pool, then one last
# line cut to the bytes that are left.
sub text_of_size {
    my ($size, $eol) = @_;
    my @chunk;
    my $length = 0;
    while (1) {
        my $line = pick(\@pool) . $eol;
        last if $length + length($line) + 400 > $size;
        push @chunk, $line;
        $length += length($line);
    }
    my $rest = $size - $length - length($eol);
    my $last = '';
    $last .= ' ' . prose_line(70) while length($last) < $rest;
    push @chunk, substr($last, 0, $rest) . $eol;
    return join('', @chunk);
}

sub write_file {
    my ($name, $bytes) = @_;
    open(my $out, '>:raw', "$dir/$name") or die "$dir/$name: $!\n";
    print {$out} $bytes;
    close($out) or die "$dir/$name: $!\n";
}

# NAME made of the given pieces one after the other, without holding them all at once.
sub write_pieces {
    my ($name, @pieces) = @_;
    open(my $out, '>:raw', "$dir/$name") or die "$dir/$name: $!\n";
    print {$out} $$_ for @pieces;
    close($out) or die "$dir/$name: $!\n";
}

mkdir "$dir/$_" for grep { !-d "$dir/$_" } qw(small many);

my $lf = text_of_size(64 * $MiB, "\n");
write_file('lf.txt', $lf);
write_pieces('lf_1g.txt', (\$lf) x 16);
write_file('crlf.txt', text_of_size(64 * $MiB, "\r\n"));

# A description as such blocks usually look: a handful of lines of at most 45 bytes.
my @description = ('Text Tools 2.1 - line end converter and',
                   'description extractor for text files.');
push @description, prose_line(45) for 1 .. 8;
my $block = "\@BEGIN_FILE_ID.DIZ\n" . join('', map { "$_\n" } @description) . "\@END\n";
my $after = 32 * 1024;
my $diz = text_of_size(64 * $MiB - $after - length($block), "\n") . $block
          . text_of_size($after, "\n");
write_file('diz.txt', $diz);
write_pieces('diz_1g.txt', (\$lf) x 15, \$diz);
write_file('diz_small.txt', text_of_size(2048 - length($block), "\n")
                            . $block . text_of_size(2048, "\n"));
write_file('diz_crlf.out', "\r\n" . join('', map { "$_\r\n" } @description));

write_file(sprintf('small/%03d.txt', $_), text_of_size(4096, "\n")) for 0 .. 199;
write_file(sprintf('many/%05d.txt', $_), text_of_size(4096, "\n")) for 0 .. 9999;
