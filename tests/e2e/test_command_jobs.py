"""The benchmark's fixture under Wine, with its stand-ins' durations shortened: the shipped
configuration's "sysinfo" section with one command at a time and with four gives the same
results in the same order, the same attributes and the same archive entries in the same order;
only the commands' own text may differ."""
import unittest

import command_standins


class CommandsInParallel(unittest.TestCase):
    def setUp(self):
        self.fixture = command_standins.Fixture(scale=0.05)

    def tearDown(self):
        self.fixture.close()

    def test_four_at_a_time_gives_the_run_of_one_at_a_time(self):
        _, code_one, one = self.fixture.run(1)
        _, code_four, four = self.fixture.run(4)
        self.assertEqual((code_one, code_four), (0, 0))
        first, second = command_standins.run_record(one), command_standins.run_record(four)
        self.assertIsNotNone(first[1], "no archive of the run with one job")
        self.assertEqual(command_standins.differences(first, second), [])
        # The stand-ins ran: their outputs are archived under their output file names.
        for name in ("ZEP-Sysinfo-Msinfo32.nfo", "ZEP-Sysinfo-Systeminfo.txt", "ZEP-Sysinfo-Schtasks.txt",
                     "ZEP-Sysinfo-DrvQuery.csv", "ZEP-WMIC-CorvanProductInfo.txt",
                     "ZEP-Sysinfo-NSLOOKUP-Corvan.txt", "ZEP-Sysinfo-GroupPolicy.html"):
            self.assertTrue(any(e.endswith("/" + name) for e in second[1]), name)


if __name__ == "__main__":
    unittest.main()
