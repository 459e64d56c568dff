"""The package under Dask: a LocalCluster of worker processes decodes a
folder of value files a partition each, and encodes one back, as the
programs do."""

from __future__ import annotations

from pathlib import Path

import pytest

import primepairs

distributed = pytest.importorskip("dask.distributed")
bag = pytest.importorskip("dask.bag")


def decode_file(path: str) -> tuple[str, bytes]:
    with open(path, "rb") as file:
        return Path(path).name, primepairs.decode(file.read())


def test_a_cluster_decodes_and_encodes_as_the_programs(programs, tmp_path: Path) -> None:
    texts = {f"part-{i:02}.pp": (f"file {i}\n" * (i * 50) + "last").encode() for i in range(12)}
    for index, (name, text) in enumerate(texts.items()):
        (tmp_path / name).write_bytes(programs.encode(text, 1000 + index))
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            assert len(client.scheduler_info()["workers"]) == 2
            paths = sorted(str(p) for p in tmp_path.glob("*.pp"))
            decoded = dict(bag.from_sequence(paths, npartitions=4).map(decode_file).compute())
            joined = b"".join(decoded[name] for name in sorted(decoded))
            encoded = client.submit(primepairs.encode, joined, seed=7).result()
    for name, text in texts.items():
        assert decoded[name] == programs.decode((tmp_path / name).read_bytes()).stdout == text
    assert encoded == programs.encode(joined, 7)
