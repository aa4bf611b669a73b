# ruby check_formula.rb FORMULA RELEASE VERSION SCRATCH
# The release's Homebrew formula, without Homebrew (which does not run here):
# it names the release's source tarball by its sum, and its install steps,
# run on that tarball, install programs that pass its test block. A stand-in
# for the part of the formula language that the formula uses: in the class,
# desc, homepage, url, sha256, license, depends_on and test; in install and
# test, system, std_cmake_args, prefix, bin, version, shell_output and
# assert_match, each as Homebrew does it. The formula may use nothing else:
# what the stand-in lacks fails the check rather than pass untried.
require "digest"
require "fileutils"
require "open3"
require "pathname"

formula_path, release, expected_version, scratch = ARGV
def fail_check(message)
  warn "formula: #{message}"
  exit 1
end

class Formula
  class << self
    attr_reader :fields, :dependencies, :test_block

    def inherited(formula)
      super
      @@formula = formula
    end

    def formula = @@formula

    %i[desc homepage url sha256 license].each do |name|
      define_method(name) { |value| (@fields ||= {})[name] = value }
    end

    def depends_on(dependency) = (@dependencies ||= []) << dependency

    def test(&block) = @test_block = block

    # Homebrew reads the version from the tarball's name.
    def version = fields[:url][/-(\d+(?:\.\d+)*)\.tar\.gz\z/, 1]

    def method_missing(name, *) = raise(NoMethodError, "the stand-in has no class method #{name}")

    def respond_to_missing?(*) = false
  end

  def initialize(prefix)
    @prefix = Pathname(prefix)
  end

  attr_reader :prefix

  def bin = prefix / "bin"

  def version = self.class.version

  # Homebrew's arguments for every CMake build (Formula#std_cmake_args).
  def std_cmake_args
    %W[-DCMAKE_INSTALL_PREFIX=#{prefix} -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_FIND_FRAMEWORK=LAST -DCMAKE_VERBOSE_MAKEFILE=ON -Wno-dev -DBUILD_TESTING=OFF]
  end

  # A failed step fails the build.
  def system(*command)
    Kernel.system(*command) or raise "#{command.join(" ")} failed (#{$?.exitstatus})"
  end

  # The command through the shell: its output, once its status is RESULT.
  def shell_output(command, result = 0)
    output, status = Open3.capture2(command)
    status.exitstatus == result or
      raise "#{command} ended with #{status.exitstatus}, not #{result}:\n#{output}"
    output
  end

  def assert_match(expected, actual)
    pattern = expected.is_a?(Regexp) ? expected : Regexp.new(Regexp.escape(expected))
    pattern.match?(actual) or raise "#{pattern.inspect} does not match #{actual.inspect}"
  end

  def method_missing(name, *) = raise(NoMethodError, "the stand-in has no #{name}")

  def respond_to_missing?(*) = false
end

load formula_path
formula = Formula.formula
fields = formula.fields

tarball = "keyremote-#{expected_version}.tar.gz"
unless fields[:url].end_with?("/#{tarball}")
  fail_check "url #{fields[:url]} is not the release's #{tarball}"
end
unless formula.version == expected_version
  fail_check "version #{formula.version}, not #{expected_version}"
end
sum = Digest::SHA256.file(File.join(release, tarball)).hexdigest
fail_check "sha256 #{fields[:sha256]}, not the tarball's #{sum}" unless fields[:sha256] == sum
listed = File.readlines(File.join(release, "SHA256SUMS")).map(&:split).to_h.invert[tarball]
fail_check "sha256 is not SHA256SUMS' #{listed}" unless fields[:sha256] == listed
unless formula.dependencies == [{ "cmake" => :build }]
  fail_check "depends on #{formula.dependencies.inspect}: cmake, to build, is all it needs"
end
fail_check "has no test block" unless formula.test_block

# As Homebrew does: install from the unpacked tarball's top folder, with its
# parallel make; test in an empty folder of its own.
FileUtils.rm_rf(scratch)
source = File.join(scratch, "source")
FileUtils.mkdir_p([source, File.join(scratch, "test")])
Kernel.system("tar", "xzf", File.join(release, tarball), "-C", source) or
  fail_check "#{tarball} does not unpack"
top = Dir.children(source)
fail_check "#{tarball} holds #{top}, not one folder" unless top.size == 1
ENV["MAKEFLAGS"] = "-j4"
installed = formula.new(File.join(scratch, "prefix"))
begin
  Dir.chdir(File.join(source, top.first)) { installed.install }
  %w[keyremote keyremote-monitor].each do |program|
    fail_check "install put no #{program} into bin" unless (installed.bin / program).executable?
  end
  Dir.chdir(File.join(scratch, "test")) { installed.instance_exec(&formula.test_block) }
rescue StandardError => e
  fail_check e.message
end
puts "formula: #{tarball} built, installed and tested with the formula's own steps"
