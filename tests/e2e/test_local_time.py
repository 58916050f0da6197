"""Local time of file times under Wine, in zones whose offset changes in the middle of a UTC hour
(Newfoundland, South Australia): every moment converts as the zone had it then, to the
millisecond as the system converts, also when many moments of one hour come in a row, as the
times of files collected together do."""
import datetime
import os
import sys
import unittest
import zoneinfo

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

EPOCH_1601 = datetime.datetime(1601, 1, 1, tzinfo=datetime.timezone.utc)
TICKS = 10_000_000


def file_time(moment):
    delta = moment - EPOCH_1601
    return (delta.days * 86400 + delta.seconds) * TICKS + delta.microseconds * 10


def local_file_time(moment, zone):
    """The system converts whole milliseconds."""
    local = moment.astimezone(zoneinfo.ZoneInfo(zone)).replace(tzinfo=datetime.timezone.utc)
    return file_time(local.replace(microsecond=local.microsecond // 1000 * 1000))


def moments_around(change):
    """Moments of the UTC hour of a change, before and after it, then again in turn, and some of
    an hour without a change."""
    hour = change.replace(minute=0, second=0)
    steps = [0, 1, 2, 10, 29, 31, 45, 59]
    within = [hour + datetime.timedelta(minutes=m, microseconds=m * 12345) for m in steps]
    within += [change - datetime.timedelta(seconds=1), change, change + datetime.timedelta(seconds=1)]
    plain = [hour - datetime.timedelta(days=3, minutes=-m, microseconds=-m * 4321) for m in (5, 6, 7, 40, 59)]
    return plain + within + list(reversed(within)) + plain


class LocalTimeTest(unittest.TestCase):
    def check_zone(self, zone, changes):
        moments = [m for change in changes for m in moments_around(change)]
        code, out = zeptest.run(os.path.join(zeptest.BIN, "engine_local_time.exe"),
                                [str(file_time(m)) for m in moments], env={"TZ": zone})
        self.assertEqual(code, 0)
        got = out.decode("ascii").split()
        self.assertEqual(len(got), len(moments))
        for moment, text in zip(moments, got):
            with self.subTest(zone=zone, utc=moment.isoformat()):
                self.assertEqual(int(text), local_file_time(moment, zone))

    def test_newfoundland(self):
        utc = datetime.timezone.utc
        # 02:00 local, at -3:30 in March and -2:30 in November.
        self.check_zone("America/St_Johns", [datetime.datetime(2026, 3, 8, 5, 30, tzinfo=utc),
                                             datetime.datetime(2026, 11, 1, 4, 30, tzinfo=utc)])

    def test_south_australia(self):
        utc = datetime.timezone.utc
        # 02:00 local at +9:30 in October, 03:00 local at +10:30 in April.
        self.check_zone("Australia/Adelaide", [datetime.datetime(2026, 10, 3, 16, 30, tzinfo=utc),
                                               datetime.datetime(2026, 4, 4, 16, 30, tzinfo=utc)])

if __name__ == "__main__":
    unittest.main()
