#!/usr/bin/perl
# wine-output.pl FIFO FOLDER: the stream a program of scripts/wine-run.sh writes its standard
# error to (and its standard output, when both are one pipe), read from FIFO and passed to
# standard output as it comes, byte for byte, less what Wine itself writes there: its error lines
# of the "virtual" channel (the only ones wine-run.sh lets through) wherever they come, and its
# words for a start it failed when they are the whole stream. FOLDER/printed is made once a byte
# of the program's has passed, FOLDER/failed-start, holding Wine's words, when the stream was
# only a failed start's, and FIFO.ended at the end.
use strict;
use warnings;

my ($fifo, $folder) = @ARGV;

# Wine's words for its failed starts, as patterns of the whole text and of any beginning of it.
# Without them the output still passes, and no start is taken for a failed one: the program's
# writer waits on the FIFO until this script reads it.
my (@whole, @beginning);
(my $forms = $0) =~ s{[^/]*\z}{wine-failed-starts.txt};
if (open(my $list, '<', $forms)) {
    while (my $form = <$list>) {
        next if $form =~ /\A(?:#|\n)/;
        chomp $form;
        my @pieces = map { $_ eq '\\n' ? '\n' : $_ eq '#' ? '\d+' : quotemeta } $form =~ /\\n|./gs;
        my $beginning = '';
        $beginning = "(?:$_$beginning)?" for reverse @pieces;
        push @whole,     qr/\A@{[join '', @pieces]}\z/;
        push @beginning, qr/\A$beginning\z/;
    }
} else {
    warn "wine-output.pl: cannot read $forms: $!; no start of the program is taken for Wine's failed start\n";
}

# Wine writes each of its lines whole in one write, which one read of the pipe takes whole:
# reads are as large as a pipe can be.
my $wine_line = qr/(?:[0-9a-f]{4,}:)?err:virtual:[^\n]*\n/;
my $read_size = 1 << 20;

open(my $in, '<', $fifo) or die "wine-output.pl: cannot open $fifo: $!\n";
binmode $in;
binmode STDOUT;

my ($held, $taken, $passed) = ('', '', 0);

# The text, less Wine's lines, which are taken.
sub pass
{
    my $text = $_[0] =~ s/$wine_line/$taken .= $&; ''/ger;
    return if $text eq '';
    if (!$passed) {
        open(my $mark, '>', "$folder/printed");
        $passed = 1;
    }
    for (my $at = 0; $at < length $text;) {
        $at += syswrite(STDOUT, $text, length($text) - $at, $at) // return;
    }
}

# A stream that may yet be only a failed start's words is held, as they come in pieces.
sub may_be_failed_start
{
    return !$passed && $taken eq '' && grep { $held =~ $_ } @beginning;
}

while (sysread($in, $held, $read_size, length $held)) {
    next if may_be_failed_start();
    pass($held);
    $held = '';
}
if (!$passed && $taken eq '' && grep { $held =~ $_ } @whole) {
    $taken = $held;
} else {
    pass($held);
}
if (!$passed && grep { $taken =~ $_ } @whole) {
    if (open(my $words, '>', "$folder/failed-start")) { print $words $taken }
}
open(my $ended, '>', "$fifo.ended");
